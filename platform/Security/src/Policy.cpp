#include "Policy.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace security {
namespace {

constexpr const char* kDefaultRulesPath = "/etc/authorization.rules";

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

    std::ifstream in(path, std::ios::binary);
    if (!in) return Rule::Authenticate;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ruleIn(text, right);
}

}  // namespace security
