/*
 * Finds the executable inside a .app bundle, always under Contents/MacOS. It uses the
 * CFBundleExecutable string from Contents/Info.plist when that is a single path component.
 * Otherwise it uses the bundle's own name without its extension and trailing blanks.
 */
#include "BundleProgram.h"

#include <plist/plist.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace fw {

namespace {

constexpr char kExtension[] = ".app";
// An Info.plist is a few kilobytes; anything this large is no bundle's.
constexpr std::streamsize kMaxInfoSize = 1 << 20;

// A program name that stays inside Contents/MacOS: one component.
bool IsProgramName(std::string const& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<std::string> NamedExecutable(std::string const& infoPath)
{
    std::ifstream in(infoPath, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    bytes.resize(kMaxInfoSize + 1);
    // Reading one byte beyond the limit tells a file at the limit from a larger one. An empty or
    // oversized file yields no name.
    in.read(bytes.data(), kMaxInfoSize + 1);
    std::streamsize const size = in.gcount();
    if (size <= 0 || size > kMaxInfoSize)
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(size), &root);
    // Frees the parsed tree on every return; a null root is never passed to plist_free.
    std::unique_ptr<void, void (*)(plist_t)> const owned(root, plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    plist_t const value = plist_dict_get_item(root, "CFBundleExecutable");
    if (!value || plist_get_node_type(value) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    char const* text = plist_get_string_ptr(value, &length);
    if (!text)
        return std::nullopt;
    std::string name(text, static_cast<size_t>(length));
    if (!IsProgramName(name))
        return std::nullopt;
    return name;
}

}

bool IsBundleName(std::string const& name)
{
    size_t const n = sizeof kExtension - 1;
    // The name must be longer than the extension: x.app qualifies, .app alone does not. The
    // comparison is case-sensitive.
    return name.size() > n && name.compare(name.size() - n, n, kExtension) == 0;
}

std::string BundleProgram(std::string const& bundlePath)
{
    std::string const folder = bundlePath + "/Contents/MacOS/";
    if (std::optional<std::string> named = NamedExecutable(bundlePath + "/Contents/Info.plist"))
        return folder + *named;
    // Example: /Apps/My Tool .app loses its last four characters, leaving "My Tool " with a
    // trailing blank. Trimming gives "My Tool", so the program is /Apps/My Tool
    // .app/Contents/MacOS/My Tool.
    std::string name = bundlePath.substr(bundlePath.rfind('/') + 1);
    name.resize(name.size() - (sizeof kExtension - 1));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return folder + name;
}

}
