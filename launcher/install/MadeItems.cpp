#include "MadeItems.h"

namespace tarnholt {

void MadeItems::add(std::string const& path)
{
    // Everything the walk makes is the current entry or a folder on its way:
    // as a rule the entry's name already spells it. Archives mostly list
    // their names in order, so the end is tried first as the place: one
    // comparison instead of some fifteen along a long shared prefix.
    std::string_view const rel = relative(path);
    if (name_.starts_with(rel))
        made_.insert(made_.end(), name_.substr(0, rel.size()));
    else
        made_.insert(made_.end(), *spelt_.insert(std::string(rel)).first);
}

bool MadeItems::contains(std::string const& path) const
{
    return made_.count(relative(path)) > 0;
}

bool MadeItems::below(std::string const& folder) const
{
    std::string const prefix = folder.substr(root_) + "/";
    auto it = made_.lower_bound(prefix);
    return it != made_.end() && it->starts_with(prefix);
}

bool MadeItems::covers(std::string const& path) const
{
    if (contains(path))
        return true;
    size_t const slash = path.rfind('/');
    return slash >= root_ && contains(path.substr(0, slash));
}

}
