// Prescribed values, defaults and variables of the definition view.
#include "base/engine/EngineException.h"
#include "proxy/definition/DatePattern.h"
#include "proxy/definition/tests/DefinitionTestSupport.h"
#include "tests/support/MtfTreeBuild.h"

#include <algorithm>
#include <gtest/gtest.h>

using TealConfig::ConfigKey;
using TealConfig::DeleteConfigKey;
using TealConfig::SetConfigString;

using namespace Forms::Engine;
using namespace TealProxy;
using namespace DefinitionTest;
using TestSupport::LinkList;
using TestSupport::Node;
using TestSupport::With;

namespace {

// Set 1 holds the message identification and set 2 the alternatives.
constexpr int kMsgId = 1;
constexpr int kAlts = 2;

// Configured default variables, removed again at the end of the test.
class DefaultVariable
{
public:
    // Stores the value under DefaultValues with the given name, and the destructor deletes it.
    // Copying is deleted so the key is removed only once.
    DefaultVariable(const std::string& name, const std::string& value) : key_(ConfigKeys::DefaultValues, name)
    {
        SetConfigString(key_, value);
    }
    DefaultVariable(const DefaultVariable&) = delete;
    DefaultVariable& operator=(const DefaultVariable&) = delete;
    ~DefaultVariable() { DeleteConfigKey(key_); }

private:
    ConfigKey key_;
};

} // namespace

class PrescribedValues : public TestCatalogue
{
};

TEST_F(PrescribedValues, FixedValuesSurviveNoDefaultsWhileDefinitionDefaultsDoNot)
{
    auto normal = View(false);
    auto bare = View(true);
    for (auto* view : {normal.get(), bare.get()}) {
        SCOPED_TRACE(view->NoDefaults() ? "noDefaults" : "defaults");
        // Prescribed values from the message and set definitions hold in both views.
        EXPECT_EQ(view->GetFieldValueText(kMsgId, 1, 1, 0), "TESTMSG"); // message definition
        EXPECT_EQ(view->GetFieldValueText(kAlts, 4, 2, 0), "LOCK");     // set definition
        EXPECT_EQ(view->GetFieldValueText(40, 1, 1, 0), "");            // no such set
    }
    EXPECT_EQ(normal->GetFieldValueText(kMsgId, 4, 4, 0), "ORIG");
    // The definition default "ORIG" is lost when defaults are off.
    EXPECT_EQ(bare->GetFieldValueText(kMsgId, 4, 4, 0), "");
    // Field number 0 (a set node's) never takes a definition default.
    EXPECT_EQ(normal->GetFieldValueText(kMsgId, 0, 4, 0), "");
}

TEST_F(PrescribedValues, DefinitionDefaultsApplyToWholeFieldsAndCanBeDropped)
{
    auto view = View();
    std::string out;
    EXPECT_TRUE(view->GetDefinitionDefault(kMsgId, 4, 4, 0, out));
    EXPECT_EQ(out, "ORIG");
    EXPECT_FALSE(view->GetDefinitionDefault(kMsgId, 4, 4, 1, out)); // a sub-field
    // With true the default stays; with false it is gone from the view.
    view->DropDefinitionDefault(kMsgId, 4, 4, true);
    EXPECT_TRUE(view->GetDefinitionDefault(kMsgId, 4, 4, 0, out));
    view->DropDefinitionDefault(kMsgId, 4, 4, false);
    EXPECT_FALSE(view->GetDefinitionDefault(kMsgId, 4, 4, 0, out));
}

TEST_F(PrescribedValues, VariablesResolveFromDocumentThenConfigurationThenThemselves)
{
    DefaultVariable zdate("ZSTAMP", "ZDATE:YYYYMM");
    DefaultVariable id("WHO", "MTF_ID");
    DefaultVariable plain("UNITNAME", "FIRST BATTALION");
    auto view = View();

    // Configured names match in any case. WHO's configured value names MTF_ID, which resolves once
    // more; a name found nowhere resolves to itself.
    EXPECT_EQ(view->ResolveVariable("MTF_ID"), "TESTMSG");
    EXPECT_EQ(view->ResolveVariable("who"), "TESTMSG");
    EXPECT_EQ(view->ResolveVariable("UnitName"), "FIRST BATTALION");
    EXPECT_EQ(view->ResolveVariable("NOWHERE"), "NOWHERE");
    std::string stamp = view->ResolveVariable("ZSTAMP");
    std::time_t now = std::time(nullptr);
    // A stamp made a minute earlier is also accepted, in case the month turns between the two
    // calls.
    EXPECT_TRUE(stamp == ConvertDatePattern("YYYYMM", true, now) ||
                stamp == ConvertDatePattern("YYYYMM", true, now - 60))
        << stamp;

    // The document variable matches without regard to case and is returned as it stands.
    variables_["zStamp"] = "DATE:YYYY"; // taken literally, and ahead of the configuration
    EXPECT_EQ(view->ResolveVariable("ZSTAMP"), "DATE:YYYY");

    auto bare = View(true);
    // Without defaults, configured and unknown names give empty text, while the built-in MTF_ID
    // still resolves.
    EXPECT_EQ(bare->ResolveVariable("ZSTAMP"), "");
    EXPECT_EQ(bare->ResolveVariable("UNITNAME"), "");
    EXPECT_EQ(bare->ResolveVariable("MTF_ID"), "TESTMSG");
}

TEST_F(PrescribedValues, DefaultVariableNamesListDocumentKeysUpperCasedWhenNew)
{
    DefaultVariable configured("CALLSIGN", "ALPHA");
    variables_["callsign"] = "x";
    variables_["ünit"] = "y";
    variables_["CALLSIGN"] = "z";
    auto view = View();
    std::vector<std::string> names = view->GetDefaultVariables();
    // "callsign" and "CALLSIGN" of the document add one upper-cased entry after the configured
    // one. "ünit" is upper-cased beyond ASCII.
    EXPECT_EQ(std::count(names.begin(), names.end(), "CALLSIGN"), 2) << "configured, then document key";
    EXPECT_EQ(std::count(names.begin(), names.end(), "ÜNIT"), 1);
    EXPECT_EQ(names.front(), "CALLSIGN");
}

TEST_F(PrescribedValues, TemplateDefaultsAndReusedValues)
{
    MtfTemplate settings;
    MtfSetSettings& alts = settings.GetOrAddSetSettings(kAlts);
    alts.SetDefaultValue(2, 0, "WHO", true);  // a variable
    alts.SetDefaultValue(3, 0, "ABC", false); // literal
    alts.subfields[MtfSubfieldKey{2, 0}].flags |= MtfSubfieldSettings::kReuseLastValue;
    DefaultVariable who("WHO", "MTF_ID");
    auto view = UserView(settings);
    // In a user template view, WHO resolves through MTF_ID to the template's basic template.
    std::string basic = view->GetTemplateEntry().basicTemplate;

    std::string out;
    EXPECT_TRUE(view->GetTemplateDefault(kAlts, 2, out, 0));
    EXPECT_EQ(out, basic);
    EXPECT_TRUE(view->GetTemplateDefault(kAlts, 3, out, 0));
    EXPECT_EQ(out, "ABC");
    EXPECT_FALSE(view->GetTemplateDefault(kAlts, 1, out, 0));

    MtfNodeList field(Node(kMtfPlainField, kAlts, 2));
    EXPECT_EQ(view->DefaultValueForNode(field.get()), basic);
    field->SetFieldNumber(4);
    // A field without a template default falls back to the set definition's prescribed "LOCK".
    EXPECT_EQ(view->DefaultValueForNode(field.get()), "LOCK");

    MtfNodeList source(Node(kMtfPlainField, kAlts, 2, "PREVIOUS"));
    MtfNodeList target(Node(kMtfPlainField, kAlts, 2));
    view->CopyReusedValue(target.get(), kAlts, 2, source.get());
    EXPECT_STREQ(target->GetText(), "PREVIOUS");
    MtfNodeList other(Node(kMtfPlainField, kAlts, 3, "OTHER"));
    // A source of another field number is ignored.
    view->CopyReusedValue(target.get(), kAlts, 2, other.get()); // another field number
    EXPECT_STREQ(target->GetText(), "PREVIOUS");

    auto bare = UserView(settings, true);
    // Without defaults even the literal template default is not given.
    EXPECT_FALSE(bare->GetTemplateDefault(kAlts, 3, out, 0));
}

TEST_F(PrescribedValues, ValidAlternativesSkipHiddenAndInvalidOnes)
{
    MtfTemplate settings;
    const int hidden[] = {1 + 1, 0}; // position 1, alternative index 1
    settings.GetOrAddSetSettings(kAlts).SetHiddenAlternatives(1, hidden);
    ASSERT_TRUE(settings.IsAlternativeHidden(kAlts, 1, 1));
    auto view = UserView(settings);

    // "12" suits the serial number (index 0) and the name (hidden), not the letters (index 2).
    MtfNodeList field(Node(kMtfPlainField, kAlts, 3, "12"));
    // Only alternatives that the text fits and that are not hidden are returned. The field's
    // number is restored after the trial.
    EXPECT_EQ(view->GetValidAlternatives(field.get()), std::vector<int>{0});
    EXPECT_EQ(field->GetFieldNumber(), 3);

    field->SetText("ABC");
    EXPECT_EQ(view->GetValidAlternatives(field.get()), std::vector<int>{2});

    auto plain = View();
    field->SetFieldNumber(1);
    // With nothing hidden, "ABC" fits alternatives 1 and 2.
    EXPECT_EQ(plain->GetValidAlternatives(field.get()), (std::vector<int>{1, 2}));
    EXPECT_EQ(field->GetFieldNumber(), 1);
}

TEST_F(PrescribedValues, FieldNumberIsRestoredWhenTheEngineFails)
{
    auto view = View();
    MtfNodeList field(Node(kMtfPlainField, kAlts, 2, "12"));
    // Without its catalogue the engine cannot validate anything.
    Forms::Engine::EngineFolders gone;
    gone.tealData = (data_.Path() / "missing").string();
    // Points the engine at a folder that does not exist, so validation throws.
    Forms::Engine::SetEngineFolders(gone);
    EXPECT_THROW(view->GetValidAlternatives(field.get()), std::exception);
    // The field number is put back even when the engine throws.
    EXPECT_EQ(field->GetFieldNumber(), 2);
}

TEST_F(PrescribedValues, LookupsOfEntriesAndLabels)
{
    MtfTemplate settings;
    settings.GetOrAddSetSettings(kAlts).SetFieldCustomName(2, "Lock code");
    auto view = UserView(settings);
    EXPECT_EQ(view->GetFieldLabel(kAlts, 2), "Lock code");
    EXPECT_EQ(view->GetFieldLabel(kAlts, 1), "");
    ASSERT_NE(view->FindFieldEntryByName("0020/001"), nullptr);
    EXPECT_EQ(view->FindFieldEntryByName("0020/001")->position, 1);
    EXPECT_EQ(view->FindFieldEntryByName("9999/001"), nullptr);
    ASSERT_NE(view->GetFixedFieldValue(kMsgId, 1), nullptr);
    // The message identifier's prescribed value carries the '!' marker. Field 4 has a default but
    // no fixed value.
    EXPECT_EQ(view->GetFixedFieldValue(kMsgId, 1)->marker, '!');
    EXPECT_EQ(view->GetFixedFieldValue(kMsgId, 4), nullptr);
}
