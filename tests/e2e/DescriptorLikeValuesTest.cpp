// Field values that begin like one of their set's field descriptors ("DESC:rest"), with the real
// program: a text save keeps each one (the reopened file holds every value of the document as it
// was), or refuses the save before anything is written, naming the set, the field and the value.
#include "tests/e2e/EditSession.h"

#include <gtest/gtest.h>

namespace {

using namespace E2e;

class DescriptorLikeValues : public EditSession
{
protected:
    // Every value, those of segments too.
    std::vector<std::string> AllValues()
    {
        std::vector<std::string> values;
        CollectValues(CallJson("getMessageTree", {{"recurse", true}})["message"], values);
        return values;
    }
};

TEST_F(DescriptorLikeValues, ASaveKeepsThemOrRefusesThemByName)
{
    const struct
    {
        const char* sample;
        const char* was; // the value changed: the first field holding it
        const char* value;
        const char* refusal; // what a refused save names; null when the value is kept
    } cases[] = {
        // A descriptor of a later field of the set: UNIT, MSGID, TASKORG and CONTACT field 1.
        {"opgen-valid.txt", "FFG HALCYON", "TYPE:ALPHA", nullptr},
        {"opgen-valid.txt", "CTF 471", "SER:CTF 447", nullptr},
        {"opgen-valid.txt", "TF 471", "CDR:TF 9", nullptr},
        {"sitrep-valid.txt", "SKUNK A", "POS:SKUNK C", nullptr},
        // A descriptor of an earlier field, and the field's own: UNIT, EXER and POC field 2.
        {"opgen-valid.txt", "FFG", "UNIT:FFG", nullptr},
        {"opgen-valid.txt", "FFG HALCYON", "UNIT:FFG HALCYON", nullptr},
        {"opgen-valid.txt", "NL26", "NICK:NL26", nullptr},
        {"genadmin-poc.txt", "+49 431 555 0100", "UNIT:+49 431 555 0100", nullptr},
        // Not a descriptor of this set, or not at the beginning: nothing to read otherwise.
        {"opgen-valid.txt", "FFG HALCYON", "SER:ALPHA", nullptr},
        {"genadmin-poc.txt", "Lt Cdr A. Berg, duty officer: operations room", "MAJ SMITH, UNIT: J1 OPS",
         nullptr},
        // A field without a descriptor of its own (POC field 1) cannot be told from the field named.
        {"genadmin-poc.txt", "Lt Cdr A. Berg, duty officer: operations room", "UNIT: J1 OPS, MAJ SMITH",
         "POC field 1: UNIT: J1 OPS, MAJ SMITH"},
        {"genadmin-poc.txt", "Lt Cdr A. Berg, duty officer: operations room", "TEL:MAJ SMITH",
         "POC field 1: TEL:MAJ SMITH"},
    };
    for (const auto& c : cases) {
        for (const std::string file : {"m.tlx", "m.ad3"}) {
            SCOPED_TRACE(std::string(c.sample) + " " + c.was + " := " + c.value + " as " + file);
            const Json tree = Open(c.sample);
            const Json path = PathWhere(tree["message"], [&](const Json& n) {
                return n.value("t", "") == "FLD" && n.value("v", "") == c.was;
            });
            ASSERT_FALSE(path.empty());
            CallJson("changeFieldValue", {{"path", path}, {"newValue", c.value}});
            const std::vector<std::string> values = AllValues();
            ASSERT_NE(std::find(values.begin(), values.end(), c.value), values.end());

            // Validation names a value the text form cannot hold, and only such a value.
            const std::string validation = Call("validateMessage", Json::object()).body;
            EXPECT_EQ(validation.find("begins like the descriptor") != std::string::npos,
                      c.refusal != nullptr)
                << validation;

            const Answer written = WriteFile(file);
            if (c.refusal != nullptr) {
                ExpectNotFormattable(written, c.refusal);
                continue;
            }
            ASSERT_EQ(written.status, 200) << written.body;
            Reopen(file);
            EXPECT_EQ(AllValues(), values);
        }
    }
}

// A text from outside whose field holds the descriptor of a field already given ("UNIT/FFG
// HALCYON/UNIT:DDG ALPHA//"): the value is kept where the text puts it, descriptor and all, and
// validation names it; a save and a reopen give every value back. Descriptors that put fields in
// their places are still read as such.
TEST_F(DescriptorLikeValues, OnOpenAValueHoldingADescriptorOfAFieldGivenIsKept)
{
    const struct
    {
        const char* set;                 // the set of the sample that is replaced
        const char* replaced;            // by this
        std::vector<std::string> fields; // the values the set then holds
        bool flagged;                    // validation names a value of the set
    } cases[] = {
        {"UNIT/FFG HALCYON/FFG//",
         "UNIT/FFG HALCYON/UNIT:DDG ALPHA//",
         {"FFG HALCYON", "UNIT:DDG ALPHA"},
         true},
        {"POSIT/5412N00315W/171200ZMAR2026/095/012//",
         "POSIT/5412N00315W/POS:5420N00301W//",
         {"5412N00315W", "POS:5420N00301W"},
         true},
        {"UNIT/FFG HALCYON/FFG//",
         "UNIT/UNIT:FFG HALCYON/UNIT:FFG MERIDIAN//",
         {"FFG HALCYON", "UNIT:FFG MERIDIAN"},
         true},
        {"UNIT/FFG HALCYON/FFG//", "UNIT/TYPE:FFG/UNIT:FFG HALCYON//", {"FFG HALCYON", "FFG"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replaced);
        std::string text = SampleText("opgen-valid.txt");
        text.replace(text.find(c.set), std::string(c.set).size(), c.replaced);
        const Json opened = CallJson("loadMessage", {{"message", text}, {"bestMatch", true}});
        EXPECT_FALSE(opened.contains("unableToParseMessage")) << opened.dump();
        const Json tree = CallJson("getMessageTree", {{"recurse", true}});
        EXPECT_FALSE(tree.value("messageWillBePruned", false)) << "a value would be dropped";
        const Json path = PathWhere(tree["message"], [&](const Json& n) {
            std::vector<std::string> values;
            CollectValues(n, values);
            return n.value("t", "") == "SET" && !values.empty() && values.front() == c.fields.front();
        });
        ASSERT_FALSE(path.empty());
        std::vector<std::string> fields;
        CollectValues(*NodeAt(tree["message"], path), fields);
        EXPECT_EQ(fields, c.fields);

        const std::string validation = Call("validateMessage", Json::object()).body;
        EXPECT_EQ(validation.find(c.fields.back()) != std::string::npos, c.flagged) << validation;

        const std::vector<std::string> values = AllValues();
        ASSERT_EQ(
            Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "kept.txt"}}).body,
            "{}");
        OpenSample("k05.1-valid.txt");
        CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                         {"file", "kept.txt"},
                                         {"bestMatch", true},
                                         {"importFile", false}});
        EXPECT_EQ(AllValues(), values);
    }
}

} // namespace
