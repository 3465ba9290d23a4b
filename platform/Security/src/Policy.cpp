#include "Policy.h"

#include "UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace security {
namespace {

constexpr const char* kDefaultRulesPath = "/etc/authorization.rules";
constexpr off_t kMaxRulesSize = 1 << 20;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool readable(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_size <= kMaxRulesSize;
}

// The rules file's text, or nothing when it cannot be read. Only a regular
// file of at most kMaxRulesSize bytes is read: a FIFO or a device could
// block the evaluation or never end, and is not even opened. What was opened
// is checked again, as the name may have changed in between.
std::optional<std::string> readRules(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0 || !readable(info)) return std::nullopt;
    base::UniqueFd file(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !readable(info)) return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<size_t>(n));
        // The file may have grown since it was measured.
        if (text.size() > static_cast<size_t>(kMaxRulesSize)) return std::nullopt;
    }
}

Rule ruleIn(std::string_view text, std::string_view right) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        std::vector<std::string_view> w = words(line);
        if (w.empty() || w[0].front() == '#' || w[0] != right) continue;
        // The first line naming the right decides.
        if (w.size() == 2) {
            if (w[1] == "allow") return Rule::Allow;
            if (w[1] == "deny") return Rule::Deny;
            if (w[1] == "cancel") return Rule::Cancel;
            if (w[1] == "authenticate") return Rule::Authenticate;
        }
        // A line we cannot read must not hand out the right: refuse it.
        return Rule::Deny;
    }
    return Rule::Authenticate;
}

}  // namespace

Rule ruleFor(std::string_view right) {
    const char* path = std::getenv("AUTHORIZATION_POLICY");
    if (path == nullptr || *path == '\0') path = kDefaultRulesPath;

    std::optional<std::string> text = readRules(path);
    if (!text) return Rule::Authenticate;
    std::string_view rules = *text;
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (rules.substr(0, 3) == "\xEF\xBB\xBF") rules.remove_prefix(3);
    return ruleIn(rules, right);
}

}  // namespace security
