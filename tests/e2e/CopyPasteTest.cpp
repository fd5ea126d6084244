// Copy and paste of a set with the real program over HTTP: what copyElement gives, canLoadContents
// accepts and loadContents reads back with every value, shown or inserted into the document, and
// the pasted document saves and reopens with the values of both occurrences.
#include "tests/e2e/EditSession.h"

#include <gtest/gtest.h>

namespace {

using namespace E2e;

class CopyPaste : public EditSession
{
protected:
    static std::vector<std::string> Values(const Json& node)
    {
        std::vector<std::string> values;
        CollectValues(node, values);
        return values;
    }
    // The values of every set with the key, one list per occurrence in document order.
    static void SetsWithKey(const Json& nodes, const std::string& key,
                            std::vector<std::vector<std::string>>& sets)
    {
        for (const Json& node : nodes) {
            if (node.value("setId", "") == key && node.contains("id")) {
                sets.push_back(Values(node));
            } else if (node.contains("children")) {
                SetsWithKey(node["children"], key, sets);
            }
        }
    }
};

TEST_F(CopyPaste, APastedCopyHasEveryValueOfTheSetCopied)
{
    const struct
    {
        const char* sample;
        const char* key;   // the set copied: the first one with this key
        const char* was;   // a value changed before the copy (null: none)
        const char* value; // its new value
    } cases[] = {
        // A columnar set: its key stands alone on the first line of the copy.
        {"optask-comms-table.txt", "CCTLIST", nullptr, nullptr},
        // A geographic name that begins like a descriptor the set does not know.
        {"sitrep-valid.txt", "POSIT", "5412N00315W", "K4: NORTH CAPE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " " + c.key);
        Json tree = Open(c.sample);
        if (c.was != nullptr) {
            const Json field =
                PathWhere(tree["message"], [&](const Json& n) { return n.value("v", "") == c.was; });
            ASSERT_FALSE(field.empty());
            CallJson("changeFieldValue", {{"path", field}, {"newValue", c.value}});
            tree = CallJson("getMessageTree", {{"recurse", true}});
        }
        const Json path =
            PathWhere(tree["message"], [&](const Json& n) { return n.value("setId", "") == c.key; });
        ASSERT_FALSE(path.empty());
        const Json& set = *NodeAt(tree["message"], path);
        const std::vector<std::string> copied = Values(set);
        ASSERT_GE(copied.size(), 2u) << set.dump();

        const std::string text = CallJson("copyElement", {{"path", path}}).value("value", "");
        const Json where = {{"pn", set["pn"]}, {"content", text}};
        EXPECT_EQ(CallJson("canLoadContents", where), Json({{"canLoadContents", true}})) << text;
        const Json shown = CallJson("loadContents", where);
        EXPECT_FALSE(shown.contains("fileError")) << shown.dump();
        EXPECT_EQ(Values(shown["message"]), copied) << text;

        // Inserted, saved and reopened: the set twice with the same values.
        Json insert = where;
        insert["insertInMessage"] = true;
        const Json inserted = CallJson("loadContents", insert);
        EXPECT_FALSE(inserted.contains("fileError")) << inserted.dump();
        const std::string saved = Download();
        const Json reopened = CallJson("loadMessage", {{"message", saved}, {"bestMatch", true}});
        EXPECT_FALSE(reopened.contains("unableToParseMessage")) << saved;
        std::vector<std::vector<std::string>> sets;
        SetsWithKey(CallJson("getMessageTree", {{"recurse", true}})["message"], c.key, sets);
        ASSERT_GE(sets.size(), 2u) << saved;
        EXPECT_EQ(sets[0], copied) << saved;
        EXPECT_EQ(sets[1], copied) << saved;
    }
}

} // namespace
