// The template lists as they will be after the pending deletes, updates and imports.
#include "templates/NewFormOperation.h"
#include "templates/TemplateList.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace TealProxy;
namespace FE = Forms::Engine;
using Json = JsonUtil::Value;

// An engine list: a standard OPGEN, then user templates "A" (1) and "A" (2), "B" (3).
class PendingList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Add("OPGEN", "OPGEN", 0, 0);
        Add("A", "OPGEN#1", 1, 1);
        Add("A", "OPGEN#2", 2, 1);
        Add("B", "OPGEN#3", 3, 1);
    }

    // Appends to a singly linked chain: list_ owns the first entry and each entry owns the next
    // through its released pointer, while last_ keeps the tail so each append is one step.
    void Add(const std::string& name, const std::string& basic, int number, int user)
    {
        auto entry = std::make_unique<FE::MtfTemplateList>();
        entry->name = name;
        entry->description = name + " description";
        entry->identifier = "OPGEN";
        entry->baseline = "APP-11(C) CHANGE01";
        entry->basicTemplate = basic;
        entry->standard = "ADATP3";
        entry->number = number;
        entry->userTemplate = static_cast<std::uint8_t>(user);
        // The browser entry expects "lastused" 5 from this, so only the low 32 bits of the value
        // reach it.
        entry->lastUsed = 0x100000005LL;
        FE::MtfTemplateList* raw = entry.get();
        if (last_) {
            last_->next = entry.release();
        } else {
            list_.Reset(entry.release());
        }
        last_ = raw;
    }

    // The members a delete or update names an entry by; with two entries called "A", only
    // basicTemplate and "no" tell them apart.
    static Json Ids(const std::string& name, const std::string& basic, int number)
    {
        return {{"identifier", "OPGEN"},
                {"baseline", "APP-11(C) CHANGE01"},
                {"basicTemplate", basic},
                {"no", number},
                {"template", name}};
    }

    // A delete of an entry already pending for deletion removes that pending delete instead of
    // queuing a second one.
    void Delete(const Json& element)
    {
        auto request = std::make_shared<DeleteOperation>(element);
        if (!RemoveCancelled(queue_, *request)) {
            queue_.push_back(request);
        }
    }

    // A template file of records named as given, for OPGEN.
    void Import(const std::vector<std::string>& names)
    {
        // The records form a chain the first one owns; every record has basicTemplate OPGEN#7,
        // which Ids(..., "OPGEN#7", 0) names when deleting a pending import.
        std::unique_ptr<FE::MtfTemplateFile> first;
        FE::MtfTemplateFile* last = nullptr;
        for (const std::string& name : names) {
            auto record = std::make_unique<FE::MtfTemplateFile>();
            record->name = name;
            record->description = "imported";
            record->tmpl.SetIdentifier(FE::MsgId{"OPGEN", "APP-11(C) CHANGE01", "OPGEN#7"});
            FE::MtfTemplateFile* raw = record.get();
            if (last) {
                last->next = record.release();
            } else {
                first = std::move(record);
            }
            last = raw;
        }
        // The names of the current user list, pending operations included, so an import queued
        // after another sees the earlier import's names as taken.
        std::vector<std::string> taken;
        for (const Json& e : Users()) {
            taken.push_back(e["template"]);
        }
        queue_.push_back(std::make_shared<ImportOperation>(FE::TemplateFileHolder(first.release()), taken));
    }

    // With false as the third argument the standard OPGEN is left out, which is why UserNames
    // starts at "A".
    Json Users() const { return BuildTemplateList(queue_, list_.Get(), false, false); }
    std::vector<std::string> UserNames() const
    {
        std::vector<std::string> names;
        for (const Json& e : Users()) {
            names.push_back(e["template"]);
        }
        return names;
    }

    FE::TemplateListHolder list_;
    FE::MtfTemplateList* last_ = nullptr;
    PendingQueue queue_;
};

TEST_F(PendingList, EntriesCarryTheBrowsersMembersInOrder)
{
    // With true the standard OPGEN comes first, so all[1] is the first "A"; its key is its
    // position and "standard" carries the baseline text.
    const Json all = BuildTemplateList(queue_, list_.Get(), true, false);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].dump(),
              R"({"key":1,"template":"A","basicTemplate":"OPGEN#1","standard":"APP-11(C) CHANGE01",)"
              R"("baseline":"APP-11(C) CHANGE01","identifier":"OPGEN","lastused":5,)"
              R"("description":"A description","no":1,"userTemplate":true,"useForCreation":true,)"
              R"("classification":0,"activeBaseline":true})");
}

TEST_F(PendingList, DeletesUpdatesAndImportsShapeTheList)
{
    Delete(Ids("A", "OPGEN#1", 1));
    queue_.push_back(std::make_shared<UpdateOperation>(Json{{"identifier", "OPGEN"},
                                                            {"baseline", "APP-11(C) CHANGE01"},
                                                            {"basicTemplate", "OPGEN#3"},
                                                            {"no", 3},
                                                            {"template", "B2"},
                                                            {"description", "renamed"}}));
    Import({"C", "D"});
    // A#1 deleted, B renamed B2 and C, D imported leaves A#2, B2, C, D, with keys renumbered 0 to
    // 3; imported entries carry lastused 0 and classification 0.
    const Json users = Users();
    ASSERT_EQ(users.size(), 4u) << users.dump();
    for (std::size_t i = 0; i < users.size(); ++i) {
        EXPECT_EQ(users[i]["key"], i);
    }
    EXPECT_EQ(users[0]["basicTemplate"], "OPGEN#2");
    EXPECT_EQ(users[1]["template"], "B2");
    EXPECT_EQ(users[1]["description"], "renamed");
    EXPECT_EQ(users[2]["template"], "C");
    EXPECT_EQ(users[2]["userTemplate"], true);
    EXPECT_EQ(users[2]["lastused"], 0);
    EXPECT_EQ(users[2]["classification"], 0);
    EXPECT_EQ(users[3]["template"], "D");
    // Imports are appended even when entries not for creation are hidden.
    EXPECT_EQ(BuildTemplateList(queue_, list_.Get(), true, true).size(), 5u);
}

TEST_F(PendingList, ImportedNamesNeverClash)
{
    // "A" is taken by the list; "B" by the list and, once renamed, by the file's own first "B".
    Import({"A", "B", "B"});
    // A clash appends the first free digit: "A" becomes "A0", the first "B" becomes "B0" and the
    // second, finding "B0" taken by its own file, "B1".
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"A", "A", "B", "A0", "B0", "B1"}));
    Import({"A0"});
    // "A0" is now taken, so another 0 is appended rather than the last digit raised.
    EXPECT_EQ(UserNames().back(), "A00");
}

TEST_F(PendingList, DeletingTwiceTakesTheDeleteBack)
{
    Delete(Ids("B", "OPGEN#3", 3));
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"A", "A"}));
    Delete(Ids("B", "OPGEN#3", 3));
    EXPECT_TRUE(queue_.empty());
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"A", "A", "B"}));
}

// The two deletes name different basicTemplate and number values, so each removes its own "A" and
// neither cancels the other.
TEST_F(PendingList, NamesakesAreDeletedBoth)
{
    Delete(Ids("A", "OPGEN#1", 1));
    Delete(Ids("A", "OPGEN#2", 2));
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"B"}));
}

TEST_F(PendingList, DeletingAPendingImportTakesTheImportBack)
{
    Import({"C"});
    // Deleting the only record of a pending import removes the whole ImportOperation from the
    // queue.
    Delete(Ids("C", "OPGEN#7", 0));
    EXPECT_TRUE(queue_.empty());
}

TEST_F(PendingList, DeletingOneEntryOfAPendingImportKeepsTheOthers)
{
    Import({"C", "D", "E"});
    Delete(Ids("D", "OPGEN#7", 0));
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"A", "A", "B", "C", "E"}));
    Delete(Ids("C", "OPGEN#7", 0));
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"A", "A", "B", "E"}));
    std::vector<FE::BookChange> batch;
    // Executing the remaining import shows the deleted records are gone from what it writes, not
    // only from the list: one change, for "E".
    queue_.front()->Execute(batch);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].name, "E");
    // Removing the last record left in the import empties the queue, as with a single-record
    // import.
    Delete(Ids("E", "OPGEN#7", 0));
    EXPECT_TRUE(queue_.empty());
}

} // namespace
