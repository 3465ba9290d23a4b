// ditto: unpacks a zip archive the way the launcher needs of macOS's
// `ditto -x -k ARCHIVE DEST`. Exit status 0 when every entry was extracted,
// 1 on a usage error, an unreadable archive, any failed or refused entry,
// or an exception that stopped the extraction.
#include "CommandLine.h"
#include "Diagnostics.h"
#include "ZipExtractor.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

namespace {

// Without allocating: the exception may have been running out of memory.
void reportStop(const char* reason)
{
    std::fprintf(stderr, "ditto: stopped: %s\n", reason);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::optional<ditto::Command> command = ditto::parseCommandLine(args);
    if (!command) {
        ditto::report(ditto::usageText());
        return 1;
    }

    // The extractor is gone by the time a handler runs: its writing thread
    // has stopped and the file it was writing is removed, so nothing cut
    // short is left under an entry's name.
    try {
        ditto::ZipExtractor extractor(command->source, command->destination);
        return extractor.run() == ditto::ExtractResult::Complete ? 0 : 1;
    } catch (const std::bad_alloc&) {
        reportStop("out of memory");
    } catch (const std::exception& error) {
        reportStop(error.what());
    } catch (...) {
        reportStop("unknown error");
    }
    return 1;
}
