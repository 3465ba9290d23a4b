#pragma once

// Which program an application bundle ("X.app", a folder) runs: the one
// its Contents/Info.plist names under CFBundleExecutable, else the
// bundle's name less ".app" and less trailing blanks, in Contents/MacOS.

#include <string>

namespace fw {

// Whether `name` (the last component of a folder's path) names a bundle.
bool IsBundleName(std::string const& name);

// The program's path inside the bundle at `bundlePath`.
std::string BundleProgram(std::string const& bundlePath);

}
