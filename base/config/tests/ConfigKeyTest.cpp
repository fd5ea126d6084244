/*
 * Checks ConfigKey: child keys that join names with '/', the "<scope>:<path>" printed form,
 * equality and copying, and the refusal of scopes that do not exist.
 */
#include "base/config/ConfigKey.h"

#include "base/config/ConfigKeys.h"
#include "base/errors/Exception.h"

#include <gtest/gtest.h>

using TealConfig::ConfigKey;

TEST(ConfigKey, ChildPathsNamesAndPrintedForm)
{
    ConfigKey root(ConfigKey::Personal, "Editor");
    ConfigKey child(root, "Options");
    // A name with a space is kept as written, with no escaping in either the path or the printed
    // form.
    ConfigKey odd(child, "a b");
    EXPECT_EQ(odd.GetPath(), "Editor/Options/a b");
    EXPECT_EQ(odd.GetName(), "a b");
    EXPECT_EQ(root.GetName(), "Editor");
    EXPECT_TRUE(odd.IsPersonal());
    EXPECT_EQ(odd.ToString(), "Personal:Editor/Options/a b");
    EXPECT_EQ(ConfigKey(ConfigKey::Volatile, "V").ToString(), "Volatile:V");
    EXPECT_EQ(ConfigKeys::LogFileMaxSize.ToString(), "Shared:Shared/LogFileMaxSize");
    EXPECT_EQ(ConfigKeys::AutoValidate.ToString(), "Personal:Editor/Options/AutoValidate");
    EXPECT_EQ(ConfigKeys::DataPickerField.GetPath(), "Editor/DataPickers/DataPicker/Fields/Field");
}

TEST(ConfigKey, EqualityIgnoresScopeAndCopiesKeepOnlyTheText)
{
    // Equality looks at the path only, so keys in two scopes with one path compare equal.
    ConfigKey shared(ConfigKey::Shared, "Editor/Options");
    ConfigKey personal(ConfigKey::Personal, "Editor/Options");
    EXPECT_TRUE(shared == personal);
    EXPECT_FALSE(shared == ConfigKey(ConfigKey::Shared, "Editor"));

    ConfigKey withValues(ConfigKey::Shared, "K");
    withValues.SetIntValue(7);
    // A copy keeps the text value but not the integer or the value type: the copy of a key holding
    // 7 reports NoValue and 0, and the copy of a key holding "t" keeps "t" yet still reports
    // NoValue.
    ConfigKey copy(withValues);
    EXPECT_EQ(copy.GetValueType(), ConfigKey::NoValue);
    EXPECT_EQ(copy.GetIntValue(), 0);
    withValues.SetTextValue("t");
    ConfigKey textCopy(withValues);
    EXPECT_EQ(textCopy.GetTextValue(), "t");
    EXPECT_EQ(textCopy.GetValueType(), ConfigKey::NoValue);
}

TEST(ConfigKey, UnknownScopeIsRefused)
{
    for (int scope : {3, -1}) {
        try {
            ConfigKey key(scope, "X");
            FAIL() << scope;
        } catch (const TEAL::Exception& error) {
            EXPECT_EQ(std::string(error.what()), "Non-existing scope: " + std::to_string(scope));
            EXPECT_STREQ(error.Head()->File(), "ConfigKey");
            EXPECT_EQ(error.Head()->Line(), 230);
        }
    }
}
