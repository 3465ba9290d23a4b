#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// A game folder's contents: each item's path below the folder with its
// bytes, folders with a "/" and no bytes.
using Tree = std::map<std::string, std::string>;

// The folder's tree, without the downloaded archive, its record and the
// update lock (the launcher's own, not the game's); empty when there is no folder. With
// `modes`, each item's permission bits (octal) and a blank come before its
// bytes.
Tree Snapshot(std::filesystem::path const& root, bool modes = false);

// Makes the tree's folders and files below `root`, and `root` itself.
void Plant(std::filesystem::path const& root, Tree const& tree);

}
