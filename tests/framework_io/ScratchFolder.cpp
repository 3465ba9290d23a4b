/*
 * Creates a uniquely named folder under TMPDIR, or under /tmp when TMPDIR is unset or empty, and
 * deletes it recursively on destruction. write() places files in it with a chosen mode, and
 * ReadFile() reads any file back byte for byte.
 */
#include "ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

namespace fwtest {

ScratchFolder::ScratchFolder()
{
    char const* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fwio.XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's const data.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::write(std::string const& name, std::string const& bytes, unsigned mode) const
{
    std::string const path = *this / name;
    {
        // The inner scope closes the stream, flushing the bytes, before the mode is set.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }
    ::chmod(path.c_str(), mode);
    return path;
}

std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened inserts nothing, so the result is an empty string.
    out << in.rdbuf();
    return out.str();
}

}
