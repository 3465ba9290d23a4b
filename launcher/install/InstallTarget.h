#pragma once

// What an installer is told by the window that runs it: where the game is,
// under which names the launcher starts it, and which versions the install
// goes from and to. Plain values, so that the install knows nothing of the
// launcher's application object.

#include <cstdint>
#include <string>

namespace tarnholt {

struct InstallTarget {
    // The game folder.
    std::string gameFolder;
    // The game in it, which the launcher starts (the macOS bundle, the other
    // target's program), and the name with a blank it falls back to.
    std::string game;
    std::string gameWithBlank;
    // The version the settings record, and the one being installed.
    int16_t recordedVersion = 0;
    int16_t newVersion = 0;
};

}
