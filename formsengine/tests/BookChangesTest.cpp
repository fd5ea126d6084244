// A batch of user-template changes: made in order; an added template never replaces one; a change
// that cannot be made is reported and does not hold back the others.
#include "formsengine/Engine.h"
#include "formsengine/tests/EngineFixture.h"

#include <gtest/gtest.h>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;

namespace {

// Baseline of every template id and book entry in these tests, so all changes act on OPGEN
// templates of that one baseline.
const std::string kBaseline = "APP-11(C) CHANGE01";

class BookChanges : public EngineFixture
{
protected:
    // Id of user template number n: basic template "OPGEN#n" carrying the same number. For
    // example, User(2) gives {"OPGEN", kBaseline, "OPGEN#2", 2}.
    static TemplateId User(int number)
    {
        return {"OPGEN", kBaseline, "OPGEN#" + std::to_string(number), number};
    }

    // Builds an Add change with number 0. The template carries customFile so that a later lookup
    // by number can show which added template landed where.
    static BookChange Add(const std::string& basic, const std::string& name, const std::string& customFile)
    {
        auto tmpl = std::make_shared<MtfTemplate>();
        tmpl->SetCustomFileEntry(customFile);
        return {BookChange::Kind::Add, TemplateId{"OPGEN", kBaseline, basic, 0}, name, "d", tmpl};
    }

    // Lists the user templates as "number:name" in the order GetMtfTemplateList returns them, so a
    // whole book can be compared with a single vector.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        const TemplateListHolder list = GetMtfTemplateList('U', nullptr, 2);
        for (const MtfTemplateList* e = list.Get(); e; e = e->next) {
            names.push_back(std::to_string(e->number) + ":" + e->name);
        }
        return names;
    }
};

// The two entries get numbers 1 and 2. The expected names show that added entries are numbered
// after the highest remaining one (3 and 4) and do not reuse the freed 1. The second "SECOND"
// becomes "SECOND0" because the rename earlier in the batch already took that name.
TEST_F(BookChanges, ABatchRemovesRenamesAndAddsInOrder)
{
    CreateBookEntry(MsgId{"OPGEN", kBaseline, "OPGEN"}, "ONE", "");
    CreateBookEntry(MsgId{"OPGEN", kBaseline, "OPGEN"}, "TWO", "");
    // Only entry 2 has a stored template. The empty custom file checked below shows that the
    // rename kept this template rather than taking the later Add's.
    SaveMtfTemplate(User(2), MtfTemplate(), "TWO");
    const BookChangesResult result = ApplyTemplateBookChanges({
        {BookChange::Kind::Remove, User(1), "", "", nullptr},
        {BookChange::Kind::Rename, User(2), "SECOND", "renamed", nullptr},
        // The same type and number as an entry: a new entry all the same, under a free name.
        Add("OPGEN#2", "SECOND", "views/two.xsl"),
        Add("OPGEN#9", "NEW", "views/new.xsl"),
    });
    EXPECT_EQ(result.stale, (std::vector<int>{1}));
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"2:SECOND", "3:SECOND0", "4:NEW"}));
    EXPECT_EQ(GetMtfTemplate(User(2))->GetCustomFileEntry(), "");
    EXPECT_EQ(GetMtfTemplate(User(3))->GetCustomFileEntry(), "views/two.xsl");
    EXPECT_EQ(GetMtfTemplate(User(4))->GetCustomFileEntry(), "views/new.xsl");
    EXPECT_FALSE(GetMtfTemplate(User(1)));
}

// Each failure is indexed by the change's position in the batch. The renamed and added entries
// after the two failures still show in the book.
TEST_F(BookChanges, AChangeThatCannotBeMadeIsReportedAndTheOthersAreMade)
{
    CreateBookEntry(MsgId{"OPGEN", kBaseline, "OPGEN"}, "ONE", "");
    SaveMtfTemplate(User(1), MtfTemplate(), "ONE");
    const BookChangesResult result = ApplyTemplateBookChanges({
        {BookChange::Kind::Rename, User(8), "X", "", nullptr},                                   // gone
        {BookChange::Kind::Add, TemplateId{"NOSUCH", kBaseline, "NOSUCH", 0}, "Y", "", nullptr}, // unknown
        {BookChange::Kind::Rename, User(1), "FIRST", "", nullptr},
        Add("OPGEN", "NEW", ""),
    });
    // ASSERT rather than EXPECT, so that failures[1] is never read when fewer failures came back.
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].change, 0u);
    EXPECT_NE(result.failures[0].reason.find("no user template 8"), std::string::npos);
    EXPECT_EQ(result.failures[1].change, 1u);
    EXPECT_NE(result.failures[1].reason.find("NOSUCH"), std::string::npos);
    EXPECT_EQ(Names(), (std::vector<std::string>{"1:FIRST", "2:NEW"}));
}

} // namespace
