#include "support/FolderTree.h"

#include "support/ScratchFolder.h"

namespace testsupport {

namespace fs = std::filesystem;

Tree Snapshot(fs::path const& root)
{
    Tree tree;
    if (!fs::exists(root))
        return tree;
    for (auto const& e : fs::recursive_directory_iterator(root)) {
        std::string const rel = fs::relative(e.path(), root).string();
        if (rel == "updatedata.zip" || rel == ".tarnholt-update.lock")
            continue;
        if (e.is_directory())
            tree[rel + "/"] = "";
        else
            tree[rel] = ReadFile(e.path());
    }
    return tree;
}

}
