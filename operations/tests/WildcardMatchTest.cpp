/*
 * Checks WildcardMatch on whole names without regard to case. The cases cover "*" and "?", bracket
 * sets with ranges, negation and a leading "]", backslash escapes, a trailing backslash, an
 * unclosed bracket, non-ASCII letters, and a long name against many stars.
 */
#include "operations/filedialog/WildcardMatch.h"

#include <gtest/gtest.h>

namespace {

using TealProxy::Operations::WildcardMatch;

struct Case
{
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(WildcardMatch, PatternsMatchWholeNamesWithoutRegardToCase)
{
    const Case cases[] = {
        {"*.tlx", "A.TLX", true},
        {"*.tlx", "report.tlx.bak", false},
        {"*.xml", "x.Xml", true},
        {"*", "", true},
        {"?", "", false},
        {"r?port", "report", true},
        {"[ab]*", "Alpha", true},
        {"[ab]*", "beta", true},
        {"[ab]*", "gamma", false},
        {"[^a]*", "beta", true},
        {"[^a]*", "Alpha", false},
        {"[]]x", "]x", true},
        {"[]]x", "bx", false},
        {"[a-c]1", "B1", true},
        {"[a-c]1", "d1", false},
        {"[a-]", "-", true},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"abc\\", "abc", false},
        {"[abc", "a", false},
        {"*a*b*c", "xxaxxbxxcxx", false},
        {"*a*b*c", "xxaxxbxxc", true},
        {"ä*", "Äpfel", true},
        {"?pfel", "äpfel", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    }
}

TEST(WildcardMatch, ManyStarsOnALongNameAnswerQuickly)
{
    const std::string name(20000, 'a');
    // Twenty thousand letters against nine stars with no "b" present must fail without any test of
    // time running out.
    EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*b", name));
}

} // namespace
