/*
 * Checks the random-name helpers: RandomString fills the whole string it is given with characters
 * of KeyAlphabet, and NewGuidString yields a version-4 GUID in canonical lower-case form; two
 * calls are expected to differ.
 */
#include "platform/RandomNames.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string_view>

using TealProxy::KeyAlphabet;
using TealProxy::NewGuidString;
using TealProxy::RandomString;

namespace {

TEST(RandomNamesTest, RandomStringDrawsFromTheKeyAlphabet)
{
    std::string first(16, '.');
    std::string second(16, '.');
    RandomString(first);
    RandomString(second);
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first.find_first_not_of(KeyAlphabet), std::string::npos) << first;
    EXPECT_NE(first, second);

    // Every character of the alphabet turns up, the last ones included.
    std::string many(62UL * 100UL, '.');
    RandomString(many);
    const std::set<char> seen(many.begin(), many.end());
    // The expected set leaves out KeyAlphabet's last element, the array's terminating null; 62 ×
    // 100 characters give each of the 62 characters a hundred draws on average.
    EXPECT_EQ(seen, std::set<char>(std::begin(KeyAlphabet), std::end(KeyAlphabet) - 1));
}

TEST(RandomNamesTest, GuidIsCanonicalLowerCase)
{
    const std::string guid = NewGuidString();
    // The version nibble must be 4 and the variant nibble one of 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        guid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << guid;
    EXPECT_NE(NewGuidString(), guid);
}

} // namespace
