// Helpers shared by the archive tests: the bundle loaded once, scratch
// folders, archives made by outside tools, and reading through the glue.
#pragma once

#include "glue/ZarvelClasses.h"
#include "support/ScratchFolder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace archive_test {

// Declares the archive classes, loads the bundles from dist/Plugins and fills
// the launcher's entry-point table; once per process.
void LoadArchiveBundle();

using testsupport::ReadFile;
using testsupport::ScratchFolder;
using testsupport::WriteFile;

// Runs a program found on PATH, in `folder` when given, with its output
// discarded; its exit status, or -1 when it did not run to an exit.
int RunTool(std::vector<std::string> const& argv, std::filesystem::path const& folder = {});
// Runs a Python script with the arguments (sys.argv[1:]); its exit status.
int Python(std::string const& script, std::vector<std::string> const& args);

// `s` written `n` times over, for entries large enough to compress.
std::string Repeat(std::string const& s, int n);

// The test data of the large entry: 250000 bytes that the Python scripts
// make the same way.
std::string BigData();
extern char const* const kPythonBigData;
uint32_t Crc32(std::string_view bytes);
// Raw deflate (no zlib header), as a zip entry stores it.
std::string RawDeflate(std::string_view bytes);
std::string RawInflate(std::string_view bytes);

fw::Ref<fw::FolderItem> Item(std::filesystem::path const& path);
// Bytes without a text encoding, as the archive classes take and give them.
fw::String Bytes(std::string_view bytes);

fw::Ref<tarnholt::UnZipDWK> OpenArchive(std::filesystem::path const& path);
// The open entry's bytes, read in chunks until ReadCurrentFile gives nil.
std::string ReadAll(tarnholt::UnZipDWK& archive, int32_t chunk = 4096);
// Reads the open big entry in 100000-byte chunks, checking each chunk's
// size, Position, EOF and Lasterror, the nil after the end, the bytes, and
// the close.
void ExpectBigDataInChunks(tarnholt::UnZipDWK& archive);
// Every entry name in directory order.
std::vector<std::string> EntryNames(tarnholt::UnZipDWK& archive);

// One entry, found by exact name, opened with `open`, read whole and closed.
struct EntryRead {
    int32_t openStatus = 0;
    std::string data;
    int32_t eof = 0;
    int32_t closeStatus = 0;
};
template<class Open>
EntryRead ReadEntry(tarnholt::UnZipDWK& archive, std::string const& name, Open open)
{
    EntryRead r;
    archive.LocateFile(fw::String(name), 1);
    open(archive);
    r.openStatus = archive.Lasterror();
    r.data = ReadAll(archive);
    r.eof = archive.EOF_();
    archive.CloseCurrentFile();
    r.closeStatus = archive.Lasterror();
    return r;
}

}
