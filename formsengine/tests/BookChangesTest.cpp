// A batch of user-template changes is made whole or not at all.
#include "formsengine/Engine.h"
#include "formsengine/tests/EngineFixture.h"

#include <gtest/gtest.h>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;

namespace {

const std::string kBaseline = "APP-11(C) CHANGE01";

class BookChanges : public EngineFixture
{
protected:
    static TemplateId User(int number)
    {
        return {"OPGEN", kBaseline, "OPGEN#" + std::to_string(number), number};
    }

    static BookChange Store(const std::string& basic, const std::string& name, const std::string& customFile)
    {
        auto tmpl = std::make_shared<MtfTemplate>();
        tmpl->SetCustomFileEntry(customFile);
        return {BookChange::Kind::Store, TemplateId{"OPGEN", kBaseline, basic, 0}, name, "d", tmpl};
    }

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

TEST_F(BookChanges, ABatchRemovesRenamesAndStoresInOrder)
{
    CreateBookEntry(MsgId{"OPGEN", kBaseline, "OPGEN"}, "ONE", "");
    CreateBookEntry(MsgId{"OPGEN", kBaseline, "OPGEN"}, "TWO", "");
    SaveMtfTemplate(User(2), MtfTemplate(), "TWO");
    const std::vector<int> stale = ApplyTemplateBookChanges({
        {BookChange::Kind::Remove, User(1), "", "", nullptr},
        {BookChange::Kind::Rename, User(2), "SECOND", "renamed", nullptr},
        Store("OPGEN#2", "SECOND", "views/two.xsl"), // the same type and number: rewritten
        Store("OPGEN#9", "NEW", "views/new.xsl"),    // no such entry: a new one
    });
    EXPECT_EQ(stale, (std::vector<int>{1, 2}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"2:SECOND", "3:NEW"}));
    EXPECT_EQ(GetMtfTemplate(User(2))->GetCustomFileEntry(), "views/two.xsl");
    EXPECT_EQ(GetMtfTemplate(User(3))->GetCustomFileEntry(), "views/new.xsl");
    EXPECT_FALSE(GetMtfTemplate(User(1)));
}

TEST_F(BookChanges, AFailingChangeLeavesTheBookAsItWas)
{
    CreateBookEntry(MsgId{"OPGEN", kBaseline, "OPGEN"}, "ONE", "");
    SaveMtfTemplate(User(1), MtfTemplate(), "ONE");
    const std::vector<std::vector<BookChange>> failing = {
        // Renaming a template that is not there.
        {{BookChange::Kind::Remove, User(1), "", "", nullptr},
         Store("OPGEN#5", "NEW", ""),
         {BookChange::Kind::Rename, User(8), "X", "", nullptr}},
        // Storing a template of a message type the engine does not know.
        {{BookChange::Kind::Remove, User(1), "", "", nullptr},
         {BookChange::Kind::Store, TemplateId{"NOSUCH", kBaseline, "NOSUCH", 0}, "X", "", nullptr}},
    };
    for (const auto& batch : failing) {
        EXPECT_THROW(ApplyTemplateBookChanges(batch), Exception);
        EXPECT_EQ(Names(), (std::vector<std::string>{"1:ONE"}));
        EXPECT_TRUE(GetMtfTemplate(User(1)));
    }
}

} // namespace
