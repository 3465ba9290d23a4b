// The name rules on their own: which names are refused and what path the
// others map to.
#include "SafePath.h"

#include <gtest/gtest.h>

namespace ditto_test {
namespace {

// One name and what checkEntryName must make of it; an empty component list stands for refusal, so
// this table cannot describe a name that is accepted with no components.
struct NameRuleCase {
    std::string name;
    std::vector<std::string> components; // Empty: refused.
    // True in the table only for "a/b/", the one accepted name that ends in a slash.
    bool namesDirectory = false;
};

// Shows the name, escaped, in test listings.
void PrintTo(const NameRuleCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.name);
}

class EntryNameRule : public ::testing::TestWithParam<NameRuleCase> {};

TEST_P(EntryNameRule, MapsOrRefuses)
{
    const NameRuleCase& c = GetParam();
    ditto::PathCheck check = ditto::checkEntryName(c.name);
    // A refusal must both leave path unset and give a non-empty reason, so a refusal without a
    // message also fails.
    if (c.components.empty()) {
        EXPECT_FALSE(check.path) << "accepted " << c.name;
        EXPECT_FALSE(check.refusal.empty());
        return;
    }
    // ASSERT ends the test here, so path is never dereferenced when a good name was refused.
    ASSERT_TRUE(check.path) << c.name << ": " << check.refusal;
    EXPECT_EQ(c.components, check.path->components);
    EXPECT_EQ(c.namesDirectory, check.path->namesDirectory);
}

// The cases show the mapping: empty and "." components are dropped, a ".." component anywhere
// refuses the name, other all-dot names and backslashes are kept as ordinary characters, and an
// embedded NUL refuses it.
INSTANTIATE_TEST_SUITE_P(
    ditto, EntryNameRule,
    ::testing::Values(NameRuleCase{"a.txt", {"a.txt"}}, NameRuleCase{"a/b/c.txt", {"a", "b", "c.txt"}},
                      NameRuleCase{"a/b/", {"a", "b"}, true}, NameRuleCase{"./a//b/./c", {"a", "b", "c"}},
                      NameRuleCase{"...", {"..."}}, NameRuleCase{"..a/b..", {"..a", "b.."}},
                      NameRuleCase{"a\\..\\..\\b", {"a\\..\\..\\b"}}, NameRuleCase{"", {}},
                      NameRuleCase{".", {}}, NameRuleCase{"./", {}}, NameRuleCase{"//", {}},
                      NameRuleCase{"/abs", {}}, NameRuleCase{"..", {}}, NameRuleCase{"../a", {}},
                      NameRuleCase{"a/..", {}}, NameRuleCase{"a/../b", {}}, NameRuleCase{"a/./../../b", {}},
                      NameRuleCase{std::string("a\0b", 3), {}}));

} // namespace
} // namespace ditto_test
