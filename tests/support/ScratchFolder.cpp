/*
 * Makes a uniquely named folder under the temporary directory for each test, resolves it to a
 * canonical path, and deletes it with everything inside on destruction. It also holds the raw-byte
 * read and write helpers that the other test helpers share.
 */
#include "ScratchFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace testsupport {

ScratchFolder::ScratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "tarnholt-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in pattern's own buffer, so pattern names the created folder
    // afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
}

ScratchFolder::~ScratchFolder()
{
    // Tests leave read-only folders (0555) behind; open them up first so the
    // removal works without root. Links are not followed.
    std::error_code ec;
    ::chmod(path_.c_str(), 0700);
    // The error_code overloads end the walk quietly, because a throw escaping a destructor would
    // terminate the process.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(path_, ec);
}

fs::path ScratchFolder::write(std::string const& name, std::string_view bytes, unsigned mode) const
{
    fs::path const path = *this / name;
    WriteFile(path, bytes);
    ::chmod(path.c_str(), mode);
    return path;
}

std::string ReadFile(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(fs::path const& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}
