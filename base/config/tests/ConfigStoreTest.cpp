/*
 * Checks Forms::ConfigImpl over the fake plug-in table. The fake notes each call it gets, so
 * counting "Read ..." entries shows when the store answers from its cache instead of asking the
 * plug-in. The tests cover a cached absence, caching per scope, the exception kind for each
 * failure, and writes that either replace the cached value or, when refused, keep it. They also
 * cover Volatile keys that never reach the plug-in, recursive deletion, iterators and the reason
 * given for a failing Init.
 */
#include "base/config/ConfigImpl.h"
#include "base/config/tests/FakeConfigModule.h"
#include "base/errors/Exception.h"

#include <gtest/gtest.h>

using FakeConfig::Entry;
using FakeConfig::Fake;
using TealConfig::ConfigKey;

namespace {

class ConfigStore : public ::testing::Test
{
protected:
    void SetUp() override { FakeConfig::Reset(); }

    // Counts exact matches among the recorded calls, so "Read Shared:X" does not count "Read
    // Shared:X/Y".
    int Count(const std::string& call) const
    {
        return static_cast<int>(std::count(Fake().calls.begin(), Fake().calls.end(), call));
    }

    // Built on first use, so a test can Reset the fake with its keys first; building it calls
    // Init, and a Reset after that would clear the "Init" record the Volatile test checks.
    Forms::ConfigImpl& Store()
    {
        if (!store_) {
            store_ = std::make_unique<Forms::ConfigImpl>(&FakeConfig::kTable, "opts");
        }
        return *store_;
    }

    std::unique_ptr<Forms::ConfigImpl> store_;
};

} // namespace

TEST_F(ConfigStore, MissingKeyIsAskedForOnceAndReplacedByAWrite)
{
    ConfigKey key(ConfigKey::Shared, "Editor/Missing");
    EXPECT_EQ(Store().GetString(key, false), "");
    // The second read is answered from the cached absence, so the plug-in is asked only once; the
    // required read that follows throws without asking again.
    EXPECT_EQ(Store().GetString(key, false), "");
    EXPECT_EQ(Count("Read Shared:Editor/Missing"), 1);
    EXPECT_THROW(Store().GetString(key, true), TEAL::NotFoundException);

    // The write goes to the plug-in and replaces the cached absence, so the required read succeeds
    // and the count of Reads stays at one.
    Store().SetString(key, "now");
    EXPECT_EQ(Store().GetString(key, true), "now");
    EXPECT_EQ(Count("Read Shared:Editor/Missing"), 1);
    EXPECT_EQ(Fake().keys["Shared:Editor/Missing"].s, "now");
}

TEST_F(ConfigStore, ValuesAreCachedPerScope)
{
    FakeConfig::Reset(
        {{"Shared:Editor/X", Entry{FCFG_TYPE_INT, 1}}, {"Personal:Editor/X", Entry{FCFG_TYPE_INT, 2}}});
    ConfigKey shared(ConfigKey::Shared, "Editor/X");
    ConfigKey personal(ConfigKey::Personal, "Editor/X");
    // The keys compare equal by path, yet the cache keeps one entry per scope: two Reads happen,
    // one for each scope, and the third read is answered from the cache.
    ASSERT_TRUE(shared == personal);
    EXPECT_EQ(Store().GetInt(shared, true), 1);
    EXPECT_EQ(Store().GetInt(personal, true), 2);
    EXPECT_EQ(Store().GetInt(shared, true), 1);
    EXPECT_EQ(Count("Read Shared:Editor/X"), 1);
    EXPECT_EQ(Count("Read Personal:Editor/X"), 1);
}

TEST_F(ConfigStore, WrongTypesAndMissingKeysRaiseTheirKinds)
{
    FakeConfig::Reset(
        {{"Shared:T", Entry{FCFG_TYPE_TEXT, 0, "text"}}, {"Shared:I", Entry{FCFG_TYPE_INT, 4}}});
    try {
        Store().GetInt(ConfigKey(ConfigKey::Shared, "T"), true);
        FAIL();
    } catch (const Forms::WrongTypeException& error) {
        // The kinds are given as numbers: 1 where an integer was read and 2 for the text found,
        // the same number GetType gives for text.
        EXPECT_STREQ(error.what(), "Wrong type of key: Shared:T, expected 1, but got 2");
        EXPECT_EQ(error.Head()->Line(), 424);
    }
    try {
        Store().GetString(ConfigKey(ConfigKey::Shared, "I"), true);
        FAIL();
    } catch (const Forms::WrongTypeException& error) {
        EXPECT_STREQ(error.what(), "Wrong type of key: Shared:I, expected 2, but got 1");
    }
    try {
        Store().GetInt(ConfigKey(ConfigKey::Shared, "None"), true);
        FAIL();
    } catch (const TEAL::NotFoundException& error) {
        EXPECT_STREQ(error.what(), "Key does not exist: Shared:None");
        EXPECT_EQ(error.Head()->Line(), 433);
    }
    EXPECT_EQ(Store().GetInt(ConfigKey(ConfigKey::Shared, "None"), false), 0);
    // GetType on a missing key throws instead of answering a kind.
    EXPECT_THROW(Store().GetType(ConfigKey(ConfigKey::Shared, "None")), TEAL::IOException);
    EXPECT_EQ(Store().GetType(ConfigKey(ConfigKey::Shared, "T")), 2);

    Fake().keys["Shared:I3"] = Entry{FCFG_TYPE_INT, 1};
    // The fake returns this code only for keys it holds, so I3 is found and the read then fails as
    // a read error, not as a missing key.
    Fake().readResult = static_cast<int>(0x82020000u);
    try {
        Store().GetInt(ConfigKey(ConfigKey::Shared, "I3"), true);
        FAIL();
    } catch (const TEAL::IOException& error) {
        EXPECT_STREQ(error.what(), "Error reading value: Shared:I3");
    }
}

TEST_F(ConfigStore, ARefusedWriteLeavesTheCache)
{
    FakeConfig::Reset({{"Shared:K", Entry{FCFG_TYPE_INT, 1}}});
    ConfigKey key(ConfigKey::Shared, "K");
    EXPECT_EQ(Store().GetInt(key, true), 1);
    Fake().writeResult = static_cast<int>(0x82020000u);
    try {
        Store().SetInt(key, 2);
        FAIL();
    } catch (const TEAL::IOException& error) {
        EXPECT_STREQ(error.what(), "Error writing value to: Shared:K");
    }
    // The refused SetInt left the cached 1 in place.
    EXPECT_EQ(Store().GetInt(key, true), 1);
}

TEST_F(ConfigStore, VolatileKeysStayInMemory)
{
    ConfigKey key(ConfigKey::Volatile, "Session/Flag");
    EXPECT_FALSE(Store().Exists(key));
    EXPECT_EQ(Store().GetInt(key, false), 0);
    Store().SetBool(key, true);
    EXPECT_TRUE(Store().GetBool(key, true));
    EXPECT_TRUE(Store().Exists(key));
    EXPECT_FALSE(Store().IsReadOnly(key));
    Store().CreateKey(key);
    Store().Delete(key);
    // None of these calls reached the plug-in: Init, from building the store, is the only call
    // recorded.
    EXPECT_EQ(Fake().calls, std::vector<std::string>{"Init"});
    EXPECT_FALSE(Store().GetIterator(key)->Next());
}

TEST_F(ConfigStore, DeletingANodeDeletesItsChildrenDeepestFirst)
{
    FakeConfig::Reset({{"Shared:R", Entry{}},
                       {"Shared:R/A", Entry{}},
                       {"Shared:R/A/G", Entry{FCFG_TYPE_INT, 1}},
                       {"Shared:R/B", Entry{FCFG_TYPE_TEXT, 0, "b"}},
                       {"Shared:Other", Entry{FCFG_TYPE_INT, 9}}});
    ConfigKey grandChild(ConfigKey::Shared, "R/A/G");
    EXPECT_EQ(Store().GetInt(grandChild, true), 1);
    // Each child's own children are deleted before the child, and R goes last; A comes before B
    // because the fake hands out children in sorted key order. Other is untouched, and the value
    // read earlier for R/A/G is no longer answered.
    Store().Delete(ConfigKey(ConfigKey::Shared, "R"));
    std::vector<std::string> deletes;
    for (const auto& call : Fake().calls) {
        if (call.starts_with("Delete")) {
            deletes.push_back(call);
        }
    }
    EXPECT_EQ(deletes, (std::vector<std::string>{"Delete Shared:R/A/G", "Delete Shared:R/A",
                                                 "Delete Shared:R/B", "Delete Shared:R"}));
    EXPECT_EQ(Store().GetInt(grandChild, false), 0);
    EXPECT_EQ(Fake().keys.size(), 1u);
    // R is gone now, so deleting it again throws.
    EXPECT_THROW(Store().Delete(ConfigKey(ConfigKey::Shared, "R")), TEAL::IOException);
}

TEST_F(ConfigStore, IteratorsGiveChildrenWithTheirValuesAndGuardGetKey)
{
    FakeConfig::Reset({{"Shared:P", Entry{}},
                       {"Shared:P/A", Entry{FCFG_TYPE_TEXT, 0, "a"}},
                       {"Shared:P/B", Entry{}},
                       {"Shared:P/B/C", Entry{FCFG_TYPE_INT, 5}}});
    auto iterator = Store().GetIterator(ConfigKey(ConfigKey::Shared, "P"));
    // Before the first Next there is no current key, so GetKey is refused just as it is after the
    // end.
    EXPECT_THROW(iterator->GetKey(), TEAL::PermissionException);
    ASSERT_TRUE(iterator->Next());
    EXPECT_EQ(iterator->GetKey().GetPath(), "P/A");
    EXPECT_EQ(iterator->GetKey().GetTextValue(), "a");
    EXPECT_FALSE(iterator->HasChildren());
    ASSERT_TRUE(iterator->Next());
    ASSERT_TRUE(iterator->HasChildren());
    auto children = iterator->GetChildren();
    ASSERT_TRUE(children->Next());
    EXPECT_EQ(children->GetKey().GetPath(), "P/B/C");
    EXPECT_EQ(children->GetKey().GetValueType(), ConfigKey::IntValue);
    EXPECT_EQ(children->GetKey().GetIntValue(), 5);
    EXPECT_FALSE(iterator->Next());
    EXPECT_FALSE(iterator->Next());
    try {
        iterator->GetKey();
        FAIL();
    } catch (const TEAL::PermissionException& error) {
        EXPECT_STREQ(error.what(), "Cannot call GetKey when end of iterator have been reached");
    }

    // An iterator over a missing key is empty rather than an error, but GetChildren on it throws.
    auto none = Store().GetIterator(ConfigKey(ConfigKey::Shared, "Nope"));
    EXPECT_FALSE(none->Next());
    EXPECT_FALSE(none->HasChildren());
    EXPECT_THROW(none->GetChildren(), TEAL::Exception);
}

// A failing Init is named with the last line the plug-in logged while it ran: its reason.
TEST_F(ConfigStore, AFailingInitIsReportedWithThePlugInsReason)
{
    using InitFunction = int (*)(const char*, FcfgLogFn, void**);
    // With nothing logged the message ends at "plugin"; when two lines are logged, only the last
    // follows, formatted from its arguments.
    const struct
    {
        InitFunction init;
        const char* text;
    } cases[] = {
        {[](const char*, FcfgLogFn, void**) { return 1; }, "Error initialising plugin"},
        {[](const char*, FcfgLogFn log, void**) {
             log("plug-in: %s", "first");
             log("plug-in: unknown option %s", "\"X\"");
             return 1;
         },
         "Error initialising plugin: plug-in: unknown option \"X\""},
    };
    for (const auto& c : cases) {
        // Only Init is replaced, and in a copy, so kTable stays as it was for the other tests.
        FormsConfigModuleV1 table = FakeConfig::kTable;
        table.Init = c.init;
        try {
            Forms::ConfigImpl store(&table, "");
            ADD_FAILURE() << c.text;
        } catch (const TEAL::Exception& error) {
            EXPECT_STREQ(error.what(), c.text);
            EXPECT_STREQ(error.Head()->File(), "ConfigV1Impl");
            EXPECT_EQ(error.Head()->Line(), 200);
        }
    }
}

TEST_F(ConfigStore, FindAnswersNothingForAMissingKeyAndThrowsForTheWrongType)
{
    FakeConfig::Reset(
        {{"Shared:T", Entry{FCFG_TYPE_TEXT, 0, "text"}}, {"Shared:I", Entry{FCFG_TYPE_INT, 4}}});
    const ConfigKey text(ConfigKey::Shared, "T");
    const ConfigKey number(ConfigKey::Shared, "I");
    const ConfigKey none(ConfigKey::Shared, "None");
    EXPECT_EQ(Store().FindInt(number), 4);
    EXPECT_EQ(Store().FindString(text), "text");
    EXPECT_EQ(Store().FindInt(none), std::nullopt);
    EXPECT_EQ(Store().FindString(none), std::nullopt);
    // Both Finds for the missing key lead to one Read, since the second is answered from the
    // cached absence.
    EXPECT_EQ(Count("Read Shared:None"), 1);
    EXPECT_THROW(Store().FindInt(text), Forms::WrongTypeException);
    EXPECT_THROW(Store().FindString(number), Forms::WrongTypeException);
}
