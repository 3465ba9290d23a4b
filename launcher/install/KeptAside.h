#pragma once

// What an install replaces or deletes of the installed game is not gone at
// once: it is moved into a folder of the install's own in the game folder
// until the new version is recorded. A failed install puts it all back; a
// recorded one drops it; a run killed in between leaves it, and the next run
// puts it back, or drops it when the settings record the version it was
// installing, before it starts a game or an install.
//
// The folder holds a record, written before each step it names, so that
// every run can tell exactly what the install did: which items it kept
// aside (each whole, under a number of its own) and where it made an item
// where the installed game had none. Putting back undoes those steps from
// the last to the first: what stands in a kept item's place, or was made
// where nothing was, goes, and each kept item takes its place again, whole.
// Items made inside a folder the install made go with that folder, and need
// no line of their own. Moves are renames on the game's own file system, so
// nothing is copied and an item is always whole under one of its names.

#include "UniqueFd.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace tarnholt {

class KeptAside {
public:
    explicit KeptAside(std::string gameFolder);
    KeptAside(KeptAside const&) = delete;
    KeptAside& operator=(KeptAside const&) = delete;

    // Makes the kept folder and its record, for an install of `version`, on
    // the disk before anything is moved; throws InstallFailure when it
    // cannot.
    void begin(int16_t version);
    // Moves the installed item at `relative` (below the game folder, "a/b")
    // into the kept folder; throws InstallFailure when it cannot. The item
    // the install puts in its place needs no line of its own.
    void keep(std::string_view relative);
    // Records that the install is about to make an item at `relative`,
    // where the installed game has none; throws InstallFailure when it
    // cannot. Where an item was kept, its line covers what follows.
    void adding(std::string_view relative);
    // The new game is whole and on the disk: from here on, settings that
    // record its version make it the installed game. Throws InstallFailure
    // when the record cannot say so durably.
    void complete();

    // Undoes the install: false with a reason when something could not be
    // put back; what is left stays kept, for the next run to try again.
    bool putBack(std::string& reason);

    // For a later run: what a killed install left goes back, or goes when
    // the settings record the version it completed. False with a reason
    // when something could not go back.
    bool resolve(int16_t recordedVersion, std::string& reason);

    // The new version is recorded: the kept items must never go back. They
    // leave the kept folder's name in one rename, so that a run killed while
    // they are removed cannot take them for kept ones. False when that
    // rename failed: they then stay, and the next run drops them.
    bool commit();
    // Removes what commit() set apart; what cannot go is left for the next
    // run.
    void drop();

private:
    void append(std::string const& line);
    bool replay(std::string& reason);

    std::string game_;
    std::string folder_;
    std::string done_;
    base::UniqueFd record_;
    // Whether this install has a kept folder, and how many items it kept.
    bool started_ = false;
    size_t kept_ = 0;
    // Their paths. Taking a step back twice must do no harm (a put-back that
    // failed or was killed is tried again), and an item made where one was
    // kept would otherwise be removed again once the kept one is back.
    std::set<std::string, std::less<>> keptPaths_;
};

}
