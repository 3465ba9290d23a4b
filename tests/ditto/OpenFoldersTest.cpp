// The chain of open folders ditto keeps between entries: whatever the last
// entry opened, the next path must lead to its own folder, created where
// missing, and never through a link or a file.
#include "OpenFolders.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace ditto_test {
namespace {

namespace fs = std::filesystem;

struct Step {
    std::string path; // components joined with '/'; "" is the destination
    bool create;
    int error; // 0: opens the folder of that path
};

std::vector<std::string> split(const std::string& path)
{
    std::vector<std::string> components;
    for (size_t start = 0; start < path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return components;
}

std::string deep(int levels)
{
    std::string path = "deep";
    for (int i = 1; i < levels; ++i)
        path += "/l" + std::to_string(i);
    return path;
}

TEST(ditto_OpenFolders, EachPathLeadsToItsOwnFolderWhateverCameBefore)
{
    testsupport::ScratchFolder scratch;
    const fs::path root = scratch.path() / "dst";
    fs::create_directories(root / "a" / "b");
    fs::create_directories(scratch.path() / "elsewhere" / "x");
    fs::create_directory_symlink(scratch.path() / "elsewhere", root / "a" / "link");
    scratch.write("dst/a/file", "not a folder");

    const std::vector<Step> steps{
        {"a/b", false, 0},
        {"a/b/c", false, ENOENT},      // missing, not to be made
        {"a/b/c", true, 0},            // made, below the kept a/b
        {"a/link/x", true, ELOOP},     // a link below a kept folder
        {"a/b/c", true, 0},            // after the failure, from a again
        {"a/file/y", true, ENOTDIR},   // a file where a folder is needed
        {"a", false, 0},               // shallower than the last
        {"", false, 0},                // the destination itself
        {"n1/n2", true, 0},            // a new branch
        {"a/b", false, 0},
        {deep(70), true, 0},           // deeper than the levels kept open
        {deep(71), true, 0},
        {deep(66), false, 0},
        {deep(70) + "/link", true, 0}, // "link" is a plain name here
    };

    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(rootFd, 0);
    {
        ditto::OpenFolders folders(rootFd);
        for (const Step& step : steps) {
            const std::vector<std::string> components = split(step.path);
            ditto::DirectoryWalk failure;
            const int fd = folders.open(components, step.create, failure);
            if (step.error != 0) {
                EXPECT_EQ(-1, fd) << step.path;
                EXPECT_EQ(step.error, failure.error) << step.path;
                continue;
            }
            ASSERT_GE(fd, 0) << step.path << ": " << failure.error << " at " << failure.where;
            struct stat opened{}, expected{};
            ASSERT_EQ(0, ::fstat(fd, &opened));
            ASSERT_EQ(0, ::lstat((root / step.path).c_str(), &expected)) << step.path;
            EXPECT_TRUE(S_ISDIR(expected.st_mode)) << step.path;
            EXPECT_EQ(expected.st_ino, opened.st_ino) << step.path;
            EXPECT_EQ(expected.st_ino, folders.inode()) << step.path;
        }
    }
    ::close(rootFd);
    EXPECT_FALSE(fs::exists(scratch.path() / "elsewhere" / "x" / "c"));
}

} // namespace
} // namespace ditto_test
