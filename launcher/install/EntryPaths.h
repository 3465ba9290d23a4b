#pragma once

// How an archive entry's name maps onto the game folder, shared by the
// checks made before an install and the walk that installs entry by entry.

#include <algorithm>
#include <string>
#include <string_view>

namespace tarnholt {

// The item an entry name stands for below the destination: its empty parts
// (from "//" or a trailing "/") dropped, as a folder's path has none.
inline std::string Below(std::string const& dest, std::string_view name)
{
    std::string path = dest;
    while (!name.empty()) {
        size_t const slash = name.find('/');
        if (slash != 0)
            path.append("/").append(name.substr(0, slash));
        name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    }
    return path;
}

// Calls visit(folder) for each folder on the way to an entry, the path
// relative to the destination, past those in `known`: the leading folders of
// an earlier entry, in the same form ("a/b/"), already dealt with. Archives
// list a folder's entries together, so most entries visit nothing. `known`
// becomes the folders of `name`; a false from visit stops the walk there and
// leaves `known` at what was dealt with.
template<class Visit>
bool EachNewFolder(std::string& known, std::string_view name, Visit visit)
{
    // A folder entry's own name ends in "/": it is the entry, not on its way.
    while (name.ends_with('/'))
        name.remove_suffix(1);
    std::string_view const folders = name.substr(0, name.rfind('/') + 1);
    size_t common = 0;
    for (size_t i = 0; i < std::min(known.size(), folders.size()) && known[i] == folders[i]; ++i)
        if (folders[i] == '/')
            common = i + 1;
    known.resize(common);
    while (known.size() < folders.size()) {
        size_t const slash = folders.find('/', known.size());
        if (slash > known.size() && !visit(folders.substr(0, slash)))
            return false;
        known.assign(folders.substr(0, slash + 1));
    }
    return true;
}

// The link in the game folder that a write would go through.
inline std::string ThroughLink(std::string const& link)
{
    return "Cannot install through the link " + link;
}

}
