#pragma once

// What an install replaces or deletes of the installed game is not gone at
// once: it is moved into a folder of the install's own in the game folder,
// at the same path below it, until the new game is whole. A failed install
// puts it all back; a complete one drops it; a run killed in between leaves
// it, and the next run puts it back before it starts a game or an install.
//
// Moves are renames on the game's own file system, so nothing is copied and
// an item is always whole under one of its two names. The kept tree needs no
// journal: a folder in it whose path is also a folder in the game only holds
// kept items of that folder; everything else in it was kept whole.

#include <string>
#include <string_view>

namespace tarnholt {

class KeptAside {
public:
    explicit KeptAside(std::string gameFolder);

    // Moves the installed item at `relative` (below the game folder, "a/b")
    // into the kept tree; throws InstallFailure when it cannot.
    void keep(std::string_view relative);
    bool empty() const { return kept_ == 0; }
    // The old folder at `relative`, whose old items are kept already and
    // which is about to go: the kept tree holds a folder of its mode in its
    // place, so that putting back brings the folder back too.
    void keepEmptied(std::string_view relative, unsigned mode);

    // Puts every kept item back in its place, over whatever stands there now.
    // False with a reason when one could not go back: it then stays kept,
    // for the next run to try again.
    bool putBack(std::string& reason);

    // The new game is whole and durable: the kept items must never go back.
    // They leave the kept tree's name in one rename, made durable, so that a
    // run killed or a power cut from here on removes them instead; throws
    // InstallFailure, with everything still kept, when that fails.
    void commit();
    // Removes what commit() set apart.
    void drop();

private:
    // The kept tree's folder `folder` (relative) and those on its way.
    void makeFolders(std::string_view folder);

    std::string game_;
    std::string tree_;
    std::string done_;
    // The kept tree's last folder known to exist, relative to the tree.
    std::string madeFolder_;
    size_t kept_ = 0;
};

// Renames `from` to `to`, as rename(2), but also a folder the owner may not
// write, which rename(2) cannot give a new parent; it keeps its mode.
int RenameItem(std::string const& from, std::string const& to);

}
