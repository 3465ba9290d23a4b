/*
 * Shared helpers for the archive tests, in three groups. LoadArchiveBundle sets up the plugin
 * bundle once per process. RunTool forks and execs a program with its standard streams sent to
 * /dev/null, and Python builds on it by passing the script with -c. The data, CRC and raw deflate
 * helpers give the tests expected bytes to compare against. The glue helpers open an UnZipDWK and
 * read entries until ReadCurrentFile gives nil.
 */
#include "Support.h"

#include "PluginHost.h"
#include "glue/EntrypointTable.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

namespace archive_test {

void LoadArchiveBundle()
{
    // call_once makes later calls from other suites do nothing, and runs the three steps in this
    // order.
    static std::once_flag once;
    std::call_once(once, [] {
        fw::SetPluginsFolder(std::string(TARNHOLT_DIST_DIR) + "/Plugins");
        tarnholt::DeclareArchiveClasses();
        tarnholt::LoadPluginsAndEntrypoints();
    });
}

int RunTool(std::vector<std::string> const& argv, std::filesystem::path const& folder)
{
    // execvp takes char* const*, hence the const_cast. The array must end in nullptr, and the
    // child uses its own copy of these strings after the fork.
    std::vector<char*> args;
    for (auto const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t const pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The child points stdin, stdout and stderr at /dev/null, so a tool's output never mixes
        // with the test log.
        int const null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // A failed chdir exits with 126 and a failed execvp with 127; _exit skips the atexit
        // handlers and stdio buffers copied from the parent.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // Gives -1 when waitpid fails or the child ended by a signal rather than by exit.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int Python(std::string const& script, std::vector<std::string> const& args)
{
    // With -c, Python sees "-c" as sys.argv[0], so the extra arguments become sys.argv[1:] as the
    // scripts expect.
    std::vector<std::string> argv{"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv);
}

std::string Repeat(std::string const& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

char const* const kPythonBigData = "bytes((i * 7 + i // 251) & 0xFF for i in range(250000))";

std::string BigData()
{
    // Follows the formula in kPythonBigData: for i = 251, 251 * 7 + 1 = 1758, and 1758 & 0xFF =
    // 222.
    std::string data(250000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

uint32_t Crc32(std::string_view bytes)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<Bytef const*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string RawDeflate(std::string_view bytes)
{
    z_stream z{};
    // Negative window bits make zlib write raw deflate with no header or trailer.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so the single Z_FINISH call completes; the string is then cut
    // to total_out.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string RawInflate(std::string_view bytes)
{
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char chunk[4096];
    int r = Z_OK;
    // Inflates 4096 bytes per pass while inflate returns Z_OK; any other result ends the loop, and
    // only Z_STREAM_END counts as whole data.
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    } while (r == Z_OK);
    inflateEnd(&z);
    return r == Z_STREAM_END ? out : "<corrupt>";
}

fw::Ref<fw::FolderItem> Item(std::filesystem::path const& path)
{
    return fw::New<fw::FolderItem>(path.string());
}

fw::String Bytes(std::string_view bytes)
{
    return fw::String(bytes, kEncodingBytes);
}

fw::Ref<tarnholt::UnZipDWK> OpenArchive(std::filesystem::path const& path)
{
    fw::Ref<tarnholt::UnZipDWK> archive = tarnholt::UnZipDWK::New();
    // A nil result is turned into an exception so a test fails with a message instead of using a
    // nil archive.
    if (!archive)
        throw std::runtime_error("no UnZipDWK: the bundle did not load");
    archive->Constructor(Item(path).get());
    return archive;
}

std::string ReadAll(tarnholt::UnZipDWK& archive, int32_t chunk)
{
    std::string data;
    for (;;) {
        fw::String const piece = archive.ReadCurrentFile(chunk);
        if (piece.isNil())
            return data;
        data += piece.str();
    }
}

std::vector<std::string> EntryNames(tarnholt::UnZipDWK& archive)
{
    std::vector<std::string> names;
    // The walk stops when Lasterror turns non-zero, so an archive whose first-entry call fails
    // gives an empty list.
    archive.GoToFirstFile();
    while (archive.Lasterror() == 0) {
        names.push_back(archive.FileName().str());
        archive.GoToNextFile();
    }
    return names;
}

void ExpectBigDataInChunks(tarnholt::UnZipDWK& archive)
{
    std::string data;
    // 250000 bytes in 100000-byte reads come as 100000, 100000 and 50000, and EOF is 1 only after
    // the third.
    int32_t const expectedSizes[] = {100000, 100000, 50000};
    for (int32_t size : expectedSizes) {
        // Lasterror is set to 77 before each read, so a read that clears it to 0 can be told from
        // one that leaves it alone; the nil read after the end must leave 77.
        archive.setLasterror(77);
        fw::String const chunk = archive.ReadCurrentFile(100000);
        EXPECT_EQ(size, chunk.length());
        EXPECT_EQ(0, archive.Lasterror());
        data += chunk.str();
        EXPECT_EQ(static_cast<int32_t>(data.size()), archive.Position());
        EXPECT_EQ(data.size() == 250000 ? 1 : 0, archive.EOF_());
    }
    archive.setLasterror(77);
    EXPECT_TRUE(archive.ReadCurrentFile(100000).isNil());
    EXPECT_EQ(77, archive.Lasterror());
    EXPECT_TRUE(data == BigData());
    archive.CloseCurrentFile();
    EXPECT_EQ(0, archive.Lasterror());
}

}
