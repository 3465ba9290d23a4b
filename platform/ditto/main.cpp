// ditto: unpacks a zip archive the way the launcher needs of macOS's
// `ditto -x -k ARCHIVE DEST`. Exit status 0 when every entry was extracted,
// 1 on a usage error, an unreadable archive or any failed or refused entry.
#include "CommandLine.h"
#include "Diagnostics.h"
#include "ZipExtractor.h"

#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::optional<ditto::Command> command = ditto::parseCommandLine(args);
    if (!command) {
        ditto::report(ditto::usageText());
        return 1;
    }

    ditto::ZipExtractor extractor(command->source, command->destination);
    return extractor.run() == ditto::ExtractResult::Complete ? 0 : 1;
}
