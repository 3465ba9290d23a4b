// Small helpers shared by the tests: owning CF references, UTF-8 in and out,
// and a scratch folder on disk.
#pragma once

#include <CoreServices/CoreServices.h>

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace cftest {

// Releases the object it holds, so a failing assertion leaks nothing.
template <class T> class Owned {
public:
    Owned() = default;
    explicit Owned(T ref) : ref_(ref) {}
    Owned(Owned &&other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    Owned &operator=(Owned &&other) noexcept {
        std::swap(ref_, other.ref_);
        return *this;
    }
    ~Owned() { CFRelease(ref_); }
    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    T ref_ = nullptr;
};

inline Owned<CFStringRef> str(const std::string &utf8) {
    return Owned<CFStringRef>(CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8));
}

inline Owned<CFStringRef> str(const std::vector<UniChar> &units) {
    return Owned<CFStringRef>(
        CFStringCreateWithCharacters(nullptr, units.data(), static_cast<CFIndex>(units.size())));
}

inline std::vector<UniChar> unitsOf(CFStringRef s) {
    std::vector<UniChar> units(static_cast<std::size_t>(CFStringGetLength(s)));
    CFStringGetCharacters(s, CFRangeMake(0, static_cast<CFIndex>(units.size())), units.data());
    return units;
}

// The UTF-8 text of s; fails the test if it cannot be had.
inline std::string utf8Of(CFStringRef s) {
    std::vector<char> buffer(4 * static_cast<std::size_t>(CFStringGetLength(s)) + 1);
    EXPECT_TRUE(CFStringGetCString(s, buffer.data(), static_cast<CFIndex>(buffer.size()),
                                   kCFStringEncodingUTF8));
    return buffer.data();
}

inline std::string bytesOf(const FSRef &ref) {
    return std::string(reinterpret_cast<const char *>(ref.hidden), sizeof ref.hidden);
}

inline OSStatus makeRef(const std::string &path, FSRef &ref, Boolean *isDirectory = nullptr) {
    return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, isDirectory);
}

inline std::string pathOf(const FSRef &ref) {
    UInt8 buffer[PATH_MAX];
    EXPECT_EQ(noErr, FSRefMakePath(&ref, buffer, sizeof buffer));
    return reinterpret_cast<const char *>(buffer);
}

// A fresh folder, removed with everything in it afterwards. root() is its
// canonical path, as FSRefs report it.
class ScratchDir : public ::testing::Test {
protected:
    const std::string &root() const { return root_; }
    std::string at(const std::string &relative) const { return root_ + "/" + relative; }

    std::string makeFile(const std::string &relative) const {
        std::string path = at(relative);
        std::ofstream(path) << "x";
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        return path;
    }
    std::string makeDir(const std::string &relative) const {
        std::string path = at(relative);
        EXPECT_TRUE(std::filesystem::create_directories(path)) << path;
        return path;
    }

private:
    testsupport::ScratchFolder folder_;
    std::string root_ = folder_.path().string();
};

} // namespace cftest
