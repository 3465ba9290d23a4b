#pragma once

// What the entry-by-entry walk has made in the destination: the folders and
// files it created or wrote. No later entry of the same walk deletes one of
// them, except an entry of the same name (the later one wins), and an item
// made inside a folder the walk made needs no step of its own in the kept
// record.
//
// Paths are absolute, below the destination; they are kept relative to it.
// Each views the name of the entry that made it (the one being installed,
// `entering`), or, for a name spelt otherwise ("a//b"), a copy of its own: a
// few bytes an entry, where 20,000 entries count.

#include <set>
#include <string>
#include <string_view>

namespace tarnholt {

class MadeItems {
public:
    explicit MadeItems(std::string const& destination) : root_(destination.size() + 1) {}

    // The entry now being installed. Its name must outlive the record.
    void entering(std::string_view name) { name_ = name; }
    // Records that the walk made the item at `path`.
    void add(std::string const& path);
    // Whether the walk made the item at `path`.
    bool contains(std::string const& path) const;
    // Whether the walk made anything inside the folder `folder`.
    bool below(std::string const& folder) const;
    // Whether an item made at `path` goes with what the walk made already:
    // it made the item there before, or the folder that holds it.
    bool covers(std::string const& path) const;
    // `path` relative to the destination ("a/b").
    std::string_view relative(std::string const& path) const { return std::string_view(path).substr(root_); }

private:
    std::set<std::string_view> made_;
    std::set<std::string> spelt_;
    std::string_view name_;
    // The destination's own path and "/": the first bytes of every path below it.
    size_t root_;
};

}
