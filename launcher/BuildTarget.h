#pragma once

// The launcher is built for one of two targets, fixed at build time: macOS,
// or the other target (whose game is an ".exe"). A few operations differ.
#ifndef TARNHOLT_TARGET_MACOS
#error "TARNHOLT_TARGET_MACOS must be defined to 1 (macOS) or 0 (the other target)"
#endif

namespace tarnholt {
inline constexpr bool kTargetMacOS = TARNHOLT_TARGET_MACOS != 0;
}
