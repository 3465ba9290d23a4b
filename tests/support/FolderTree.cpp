/*
 * Turns a folder into a Tree of relative paths and contents, and turns a Tree back into a folder,
 * so tests can compare or seed a game folder. Both sides move contents as raw bytes through
 * ReadFile and WriteFile.
 */
#include "support/FolderTree.h"

#include "support/ScratchFolder.h"

#include <cstdio>

namespace testsupport {

namespace fs = std::filesystem;

Tree Snapshot(fs::path const& root, bool modes)
{
    Tree tree;
    if (!fs::exists(root))
        return tree;
    for (auto const& e : fs::recursive_directory_iterator(root)) {
        std::string const rel = fs::relative(e.path(), root).string();
        if (rel == "updatedata.zip" || rel == ".tarnholt-update.lock" || rel.starts_with(".tarnholt-download"))
            continue;
        std::string mode;
        if (modes) {
            char octal[16];
            // The mask keeps the 0777 permission bits plus setuid, setgid and sticky, so a plain
            // 0755 file gives "0755 " before its bytes.
            std::snprintf(octal, sizeof octal, "%04o ",
                          static_cast<unsigned>(fs::symlink_status(e.path()).permissions()) & 07777u);
            mode = octal;
        }
        if (e.is_directory())
            tree[rel + "/"] = mode;
        else
            tree[rel] = mode + ReadFile(e.path());
    }
    return tree;
}

void Plant(fs::path const& root, Tree const& tree)
{
    fs::create_directories(root);
    for (auto const& [path, data] : tree) {
        // A trailing '/' marks a folder key, and any other key becomes a file whose parent folders
        // are made first.
        if (path.back() == '/') {
            fs::create_directories(root / path);
        } else {
            fs::create_directories((root / path).parent_path());
            WriteFile(root / path, data);
        }
    }
}

}
