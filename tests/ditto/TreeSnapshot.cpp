/*
 * Records every file, folder and link below a root into a map keyed by relative path, recursing
 * depth first and reading with lstat so links are recorded as links and never followed. A skipped
 * path is dropped along with everything below it, because a skipped folder is never descended
 * into.
 */
#include "TreeSnapshot.h"

#include "support/ScratchFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iomanip>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ditto_test {

std::ostream& operator<<(std::ostream& out, const Node& node)
{
    // Modes print in octal, then the stream returns to decimal so the mtime and later output are
    // unaffected.
    out << node.type << " mode " << std::oct << node.permissions << std::dec << " mtime " << node.mtime;
    if (node.type == 'l')
        out << " -> " << node.content;
    else if (node.type == 'f')
        out << " " << node.content.size() << " bytes";
    return out;
}

namespace {

void walk(const fs::path& root, const std::string& relative, const std::set<std::string>& skip, Snapshot& snapshot)
{
    fs::path folder = relative.empty() ? root : root / relative;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // Paths are joined with '/', so a child of the root is "a" and its child "a/b".
        std::string path = relative.empty() ? name : relative + "/" + name;
        if (skip.count(path))
            continue;
        struct stat info{};
        if (::lstat(entry.path().c_str(), &info) != 0)
            throw std::runtime_error("lstat failed: " + entry.path().string());
        Node node;
        // The mask keeps the setuid, setgid and sticky bits along with rwx.
        node.permissions = info.st_mode & 07777;
        node.mtime = info.st_mtim.tv_sec;
        // Anything that is not a link, folder or regular file keeps type '?' and no content.
        if (S_ISLNK(info.st_mode)) {
            node.type = 'l';
            node.content = fs::read_symlink(entry.path()).string();
            node.permissions = 0; // Linux ignores a link's own mode.
        } else if (S_ISDIR(info.st_mode)) {
            node.type = 'd';
        } else if (S_ISREG(info.st_mode)) {
            node.type = 'f';
            node.content = testsupport::ReadFile(entry.path());
        }
        snapshot[path] = node;
        if (node.type == 'd')
            walk(root, path, skip, snapshot);
    }
}

} // namespace

Snapshot takeSnapshot(const fs::path& root, const std::set<std::string>& skip)
{
    Snapshot snapshot;
    walk(root, "", skip, snapshot);
    return snapshot;
}

std::set<std::string> namesOf(const Snapshot& snapshot)
{
    std::set<std::string> names;
    for (const auto& entry : snapshot)
        names.insert(entry.first);
    return names;
}

} // namespace ditto_test
