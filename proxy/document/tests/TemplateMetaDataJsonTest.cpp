/*
 * Tests TemplateMetaDataToJson, which fills an array of set entries and an array of field
 * definitions for a document's template, and LegalCharacterClass. Each field in a set entry refers
 * to a definition by its cid; fields of the same name share one definition unless template
 * settings, such as favourite values, give a field its own. The document counts cids, and they
 * keep rising across calls. The Output helper looks up sets by pn, fields by fp and definitions by
 * cid, throwing runtime_error when nothing matches. Other tests cover template customisations in
 * the JSON, legal values and the character class built from legal characters.
 */
#include "proxy/document/LegalCharacterClass.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/tests/DocumentTestFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace TealProxy {
namespace {

using namespace Forms::Engine;

// OPGEN: MSGID 3 (field 4 ORIGINATOR, field 6 MONTH NAME with legal values), REF 4 (field 3 is
// the ORIGINATOR field again, field 4 a composite date-time group), segment 7..10.
constexpr int kMsgId = 3;
constexpr int kRef = 4;

class MetaData : public Testing::DocumentFixture
{
protected:
    // An empty message, so everything in the JSON comes from the template entry alone.
    std::unique_ptr<ProxyDocument> Document(TemplateEntryHolder entry)
    {
        return std::make_unique<ProxyDocument>(std::move(entry), FormsMetaDataMessage(), &variables_, false,
                                               false);
    }

    struct Output
    {
        JsonUtil::Value sets = JsonUtil::Value::array();
        JsonUtil::Value fields = JsonUtil::Value::array();

        const JsonUtil::Value& Set(int pn) const
        {
            for (const auto& set : sets) {
                if (set["pn"] == pn) {
                    return set;
                }
            }
            // Throwing from a lookup ends the test with the missing number in the message.
            throw std::runtime_error("no set " + std::to_string(pn));
        }
        // The field object of a set at field position fp (its first alternative).
        const JsonUtil::Value& Field(int pn, int fp) const
        {
            for (const auto& field : Set(pn)["fields"]) {
                if (field["fp"] == fp) {
                    return field;
                }
            }
            throw std::runtime_error("no field " + std::to_string(fp));
        }
        // Counts the definitions carrying one cid, so a test can show that sharing leaves exactly
        // one.
        int DefinitionsWithCid(int cid) const
        {
            return static_cast<int>(
                std::count_if(fields.begin(), fields.end(), [&](const auto& d) { return d["cid"] == cid; }));
        }
        const JsonUtil::Value& Definition(int cid) const
        {
            for (const auto& definition : fields) {
                if (definition["cid"] == cid) {
                    return definition;
                }
            }
            throw std::runtime_error("no definition " + std::to_string(cid));
        }
    };

    // With withFields false the definition array stays empty, as the set-entry test checks.
    static Output Build(ProxyDocument& document, bool withFields = true)
    {
        Output out;
        document.TemplateMetaDataToJson(out.sets, out.fields, withFields);
        return out;
    }
};

TEST_F(MetaData, FieldsOfTheSameNameShareOneDefinition)
{
    auto document = Document(Opgen());
    const Output out = Build(*document);
    const JsonUtil::Value& originator = out.Field(kMsgId, 4);
    EXPECT_EQ(out.Field(kRef, 3)["cid"], originator["cid"]);
    // MSGID field 4 and REF field 3 point to one ORIGINATOR definition, which appears once in the
    // array.
    EXPECT_EQ(out.DefinitionsWithCid(originator["cid"]), 1);
    EXPECT_EQ(out.Definition(originator["cid"])["name"], "ORIGINATOR");
    // MetaDataSent turns true once the metadata has been built.
    EXPECT_TRUE(document->MetaDataSent());
}

TEST_F(MetaData, FavouriteValuesGiveAFieldADefinitionOfItsOwn)
{
    MtfTemplate settings;
    // A favourite value on REF field 3, subfield 0, is enough to split that field from MSGID's
    // ORIGINATOR definition.
    settings.GetOrAddSetSettings(kRef).subfields[MtfSubfieldKey{3, 0}].favoriteValues = {{1, 1}};
    auto document = Document(UserOpgen(settings));
    const Output out = Build(*document);
    EXPECT_NE(out.Field(kRef, 3)["cid"], out.Field(kMsgId, 4)["cid"]);
}

TEST_F(MetaData, CidsKeepCountingOverCalls)
{
    auto document = Document(Opgen());
    const Output first = Build(*document);
    const Output second = Build(*document);
    int highest = -1;
    for (const auto& definition : first.fields) {
        highest = std::max(highest, definition["cid"].get<int>());
    }
    ASSERT_FALSE(second.fields.empty());
    for (const auto& definition : second.fields) {
        EXPECT_GT(definition["cid"].get<int>(), highest);
    }
    // The second call's cids start right after the first call's highest, with no gap: for example,
    // cids 0 to 9 first and then 10 to 19 leave NextCid at 20.
    EXPECT_EQ(document->NextCid(), highest + 1 + static_cast<int>(second.fields.size()));
}

TEST_F(MetaData, SetEntriesSegmentsAndPseudoSets)
{
    auto document = Document(Opgen());
    const Output out = Build(*document, false);
    EXPECT_TRUE(out.fields.empty());
    const JsonUtil::Value& msgid = out.Set(kMsgId);
    EXPECT_EQ(msgid["name"], "MSGID");
    // With fields left out, an ordinary set says true instead of listing its fields and is not
    // marked as emitted, while the pseudo-set 998 still lists its fields and is marked as emitted.
    EXPECT_EQ(msgid["fields"], true);
    // occ compares equal to the character 'M', so it is sent as that character's code.
    EXPECT_EQ(msgid["occ"], 'M');
    EXPECT_EQ(out.Set(kRef)["rpt"], true);
    EXPECT_EQ(out.Set(kRef)["table"], true);
    EXPECT_EQ(out.Set(6)["description"], "SITUATION");
    // The segment "(START)" entry 7 is closed by entry 10.
    EXPECT_EQ(out.Set(7)["epn"], 10);
    EXPECT_EQ(out.Set(7)["longName"], "UNIT REPORT");
    EXPECT_EQ(out.Set(998)["name"], "RMKS");
    EXPECT_EQ(out.Set(998)["fields"][0]["an"], 1);
    EXPECT_FALSE(document->EmittedSets().at(kMsgId));
    EXPECT_TRUE(document->EmittedSets().at(998));
}

TEST_F(MetaData, CompositeFieldsListTheirSubFields)
{
    auto document = Document(Opgen());
    const Output out = Build(*document);
    int subFields = 0;
    for (const auto& field : out.Set(kRef)["fields"]) {
        // The sub-fields of the composite field 4 are the entries with fp 4 and no occ; each has
        // an 4, and its definition's can counts 1, 2 and so on, with type 'E' against the
        // composite's 'C'.
        if (field["fp"] == 4 && !field.contains("occ")) {
            ++subFields;
            EXPECT_EQ(field["an"], 4);
            EXPECT_EQ(out.Definition(field["cid"])["can"], subFields);
            EXPECT_EQ(out.Definition(field["cid"])["ft"], 'E');
        }
    }
    EXPECT_GT(subFields, 1);
    EXPECT_EQ(out.Definition(out.Field(kRef, 4)["cid"])["ft"], 'C');
}

TEST_F(MetaData, TemplateCustomisationsAppear)
{
    MtfTemplate settings;
    MtfSetSettings& msgid = settings.GetOrAddSetSettings(kMsgId);
    msgid.SetHideField(5, true);
    msgid.SetDefaultValue(4, 0, "CTF 999", false);
    msgid.SetFieldCustomName(4, "SENDER");
    // Descriptions, favourites and hidden values are keyed by legal value numbers: 1 is described,
    // 2 is a favourite, and the hidden array holds 3 and 0.
    msgid.SetLegalValueDescriptions(6, 0, {{1, "FIRST MONTH"}});
    msgid.subfields[MtfSubfieldKey{6, 0}].favoriteValues = {{2, 2}};
    const int hidden[] = {3, 0};
    msgid.SetHiddenValues(6, 0, hidden);
    MtfSetSettings& ref = settings.GetOrAddSetSettings(kRef);
    ref.SetHideSection(true);
    ref.SetCustomSectionName("REFERENCES");
    auto document = Document(UserOpgen(settings));
    const Output out = Build(*document);

    EXPECT_EQ(out.Set(kRef)["hidden"], true);
    EXPECT_EQ(out.Set(kRef)["customSectionName"], "REFERENCES");
    EXPECT_EQ(out.Field(kMsgId, 5)["hidden"], true);
    EXPECT_EQ(out.Field(kMsgId, 4)["dv"], "CTF 999");
    EXPECT_EQ(out.Field(kMsgId, 4)["customName"], "SENDER");

    const JsonUtil::Value& months = out.Definition(out.Field(kMsgId, 6)["cid"])["legalValues"];
    ASSERT_GE(months.size(), 3U);
    EXPECT_EQ(months[0]["i"], "FIRST MONTH");
    // Only the described first value carries an o member; the favourite second carries f, and the
    // hidden third carries h.
    EXPECT_TRUE(months[0].contains("o"));
    EXPECT_FALSE(months[1].contains("o"));
    EXPECT_EQ(months[1]["f"], true);
    EXPECT_EQ(months[2]["h"], true);
    EXPECT_FALSE(months[0].contains("f"));
}

TEST_F(MetaData, LegalValuesGoIntoAnEmptyArrayOnly)
{
    auto document = Document(Opgen());
    // The definition of MSGID field 6 and the document's message id together make the FieldId that
    // LegalValuesToJson needs.
    const FieldDefEntry* month = document->GetFieldDefinition(kMsgId, 6);
    ASSERT_NE(month, nullptr);
    const MsgId id = document->GetMsgId();
    const FieldId field{id.identifier, month->fieldClass, id.basicTemplate, month->key};

    JsonUtil::Value fresh = JsonUtil::Value::object();
    document->LegalValuesToJson(fresh, field, kMsgId, 6);
    // A fresh object gets a filled legalValues array for the month field.
    EXPECT_FALSE(fresh["legalValues"].empty());

    JsonUtil::Value filled = JsonUtil::Value::object();
    filled["legalValues"] = JsonUtil::Value::array({JsonUtil::Value::object({{"c", "X"}})});
    // An object whose legalValues already holds an entry makes the call throw instead of
    // appending.
    try {
        document->LegalValuesToJson(filled, field, kMsgId, 6);
        FAIL() << "expected the error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "legalArray not empty");
    }
}

TEST(LegalCharacterClass, RunsAndEscapes)
{
    struct Case
    {
        std::string characters;
        const char* expected;
        bool ignoreCase;
    };
    std::string upperAndDigits;
    // The letters are added from Z down to A, so the input is unsorted; the class comes out
    // sorted, with digits first as bytes.
    for (char c = 'Z'; c >= 'A'; --c) {
        upperAndDigits += c;
    }
    upperAndDigits += "0123456789";
    // Runs of three or more become a range while two neighbours stay listed, '-' and '^' are
    // escaped, and the two-byte é sorts after e by its bytes; an empty input gives an empty class.
    const Case cases[] = {
        {upperAndDigits, "[0-9A-Z]", true},
        {"ba-", "[\\-ab]", false},
        {"]^\\", "[\\\\-\\^]", true}, // a run of three: its ends, escaped
        {"^-", "[\\-\\^]", true},
        {"AC", "[AC]", true},
        {"AB", "[AB]", true},
        {"ABC", "[A-C]", true},
        {"\xC3\xA9"
         "e",
         "[e\xC3\xA9]", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        // ignoreCase is an output: it starts as the opposite of the expected value, so the check
        // shows the function set it.
        bool ignoreCase = !c.ignoreCase;
        EXPECT_EQ(LegalCharacterClass(c.characters, ignoreCase), c.expected) << c.characters;
        EXPECT_EQ(ignoreCase, c.ignoreCase) << c.characters;
    }
}

} // namespace
} // namespace TealProxy
