#pragma once

// Names of what the install keeps in the game folder for itself: its lock,
// the staging folder ditto unpacks into, the installed items it keeps aside
// until the new game is whole, those it no longer needs once it is, and the
// files being written beside their destination. They
// share one prefix, which no archive entry may use, so the clean-up after a
// killed run never meets a file of the game.

namespace tarnholt {

inline constexpr char kInstallPrefix[] = ".tarnholt-";
inline constexpr char kUpdateLockName[] = ".tarnholt-update.lock";
inline constexpr char kStagingPrefix[] = ".tarnholt-staging-";
// Kept by earlier launchers, which moved installed items aside one by one.
inline constexpr char kAsidePrefix[] = ".tarnholt-old-";
inline constexpr char kKeptName[] = ".tarnholt-kept";
inline constexpr char kDonePrefix[] = ".tarnholt-done-";
inline constexpr char kPartPrefix[] = ".tarnholt-part-";

}
