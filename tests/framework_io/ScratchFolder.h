#pragma once

// A fresh folder under the temporary directory, removed with everything in
// it when the test ends.

#include <string>

namespace fwtest {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

    std::string const& path() const { return path_; }
    std::string operator/(std::string const& name) const { return path_ + "/" + name; }

    // Writes a file (mode 0644 unless given) and returns its path.
    std::string write(std::string const& name, std::string const& bytes, unsigned mode = 0644) const;

private:
    std::string path_;
};

std::string ReadFile(std::string const& path);

}
