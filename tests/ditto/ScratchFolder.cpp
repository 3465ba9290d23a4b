/*
 * Creates a uniquely named folder with mkdtemp and removes its whole tree on destruction,
 * alongside two whole-file read and write helpers.
 */
#include "ScratchFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ditto_test {

ScratchFolder::ScratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "ditto-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the created path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // Extracted folders may be read-only (0555); open them up first so the
    // removal works without root. Links are not followed.
    std::error_code ec;
    ::chmod(path_.c_str(), 0700);
    // Any iteration error ends the walk quietly; remove_all still runs.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(path_, ec);
}

void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed open or a failed write both leave the stream failed, so either throws here.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened yields an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace ditto_test
