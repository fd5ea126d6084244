/*
 * Tests user templates: building one with settings, saving it under a book number, reading it
 * back, listing and deleting it, and writing a chain of templates to a template file and parsing
 * it again. Customised builds one template from a parsed tree plus settings for set 12. Describe
 * flattens a template into a single string, so two templates compare with one EXPECT_EQ.
 * CreateBookEntry hands out the numbers that TemplateId and GetTemplatePath use, and the last test
 * calls it from two processes at once to check that no number is handed out twice.
 */
#include "formsengine/Engine.h"
#include "formsengine/tests/EngineFixture.h"
#include "formsengine/tests/TreeCompare.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kOpgen{"OPGEN", "APP-11(C) CHANGE01", "OPGEN"};

class TemplatesTest : public EngineFixture
{
protected:
    // Sets template-wide flags, a custom file entry and a tree, then settings for set 12, partly
    // through setters and partly by writing the subfields map directly.
    static MtfTemplate Customised()
    {
        MtfTemplate t;
        t.SetIsDefault(true);
        t.SetShowToc(false);
        t.SetCustomFileEntry("views/escort.xsl");
        std::string text = "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nDUTY/FFG HALCYON/AAW//\n";
        auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
        // The third field of the MSGID set gets null text, and the comparison through Describe
        // checks that it comes back null.
        tree->GetFirstChild()->next->next->SetText(nullptr); // null text survives as null
        t.SetTree(tree.Get());
        MtfSetSettings& s = t.GetOrAddSetSettings(12);
        s.SetHideSection(true);
        // The angle brackets, like the ampersand in the file test, check that characters special
        // to XML survive writing and reading.
        s.SetCustomSectionName("Duties <all>");
        int hidden[] = {3, 4, 0};
        s.SetHiddenAlternatives(2, hidden);
        s.SetCustomAlternativeNames(2, {{2, "ALT NAME"}});
        s.SetCustomHelpText(2, "Give one duty per field");
        s.SetDefaultValue(2, 0, "AAW", true);
        int values[] = {7, 0};
        s.SetHiddenValues(2, 0, values);
        s.SetLegalValueDescriptions(2, 0, {{1, "AIR DEFENCE"}});
        // favoriteValues and the kReuseLastValue flag get no setter call here, so they are written
        // into the subfield entry directly.
        s.subfields[MtfSubfieldKey{2, 0}].favoriteValues = {{1, 2}};
        s.subfields[MtfSubfieldKey{2, 0}].flags |= MtfSubfieldSettings::kReuseLastValue;
        return t;
    }

    // Flattens the flags, file entry, tree dump and every set, field and subfield setting with its
    // ranges and texts, so any lost or changed setting shows up as a difference in the text.
    static std::string Describe(const MtfTemplate& t)
    {
        std::string out =
            std::to_string(t.GetFlags()) + "|" + t.GetCustomFileEntry() + "|" + Dump(t.GetTree());
        for (const auto& [n, s] : t.GetSetSettings()) {
            out +=
                "set " + std::to_string(n) + " " + std::to_string(s.flags) + " " + s.customSectionName + "\n";
            for (const auto& [pos, f] : s.fields) {
                out +=
                    " field " + std::to_string(pos) + " " + std::to_string(f.flags) + " " + f.customHelpText;
                for (const auto& r : f.hiddenAlternatives) {
                    out += " h" + std::to_string(r.first) + "-" + std::to_string(r.last);
                }
                for (const auto& a : f.customAlternativeNames) {
                    out += " a" + std::to_string(a.index) + "=" + a.text;
                }
                out += "\n";
            }
            for (const auto& [key, sf] : s.subfields) {
                out += " sub " + std::to_string(key.alternative) + "/" + std::to_string(key.component) + " " +
                       std::to_string(sf.flags) + " " + sf.defaultValue;
                for (const auto& r : sf.favoriteValues) {
                    out += " f" + std::to_string(r.first) + "-" + std::to_string(r.last);
                }
                for (const auto& r : sf.hiddenValues) {
                    out += " h" + std::to_string(r.first) + "-" + std::to_string(r.last);
                }
                for (const auto& d : sf.legalValueDescriptions) {
                    out += " d" + std::to_string(d.index) + "=" + d.text;
                }
                out += "\n";
            }
        }
        return out;
    }
};

TEST_F(TemplatesTest, UserTemplateRoundTripsThroughTheBook)
{
    // In the fixture's fresh book the first entry gets number 1.
    int n = CreateBookEntry(kOpgen, "ESCORT OPGEN", "OPGEN for escort groups");
    EXPECT_EQ(n, 1);
    // The basic template of a user entry is the message name followed by "#" and the book number.
    TemplateId id{"OPGEN", "APP-11(C) CHANGE01", "OPGEN#1", n};
    // The file path is built from the fixture's root_ and the book number.
    EXPECT_EQ(GetTemplatePath(id), root_ + "/engine/user/templates/1.tlt");
    MtfTemplate original = Customised();
    // Saving under a new name renames the entry, as the list below shows.
    SaveMtfTemplate(id, original, "ESCORT OPGEN 2");

    auto back = GetMtfTemplate(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(Describe(*back), Describe(original));
    EXPECT_EQ(back->GetIdentifier().basicTemplate, "OPGEN#1");
    // A loaded template comes back with ApplyHiddenSettings set.
    EXPECT_TRUE(back->GetApplyHiddenSettings());

    // The list holds the standard entry first, then the user template with its own basic template.
    MessageIdList ids;
    ids.ids.push_back(kOpgen);
    // 'S' lists the standard entry for the given id first and the user entries after it.
    auto list = GetMtfTemplateList('S', &ids, 0);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->basicTemplate, "OPGEN");
    EXPECT_EQ(list->userTemplate, 0);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->basicTemplate, "OPGEN#1");
    EXPECT_EQ(list->next->name, "ESCORT OPGEN 2");
    EXPECT_EQ(list->next->number, 1);

    // After deletion the template can no longer be read.
    DeleteMtfTemplate(id);
    EXPECT_FALSE(GetMtfTemplate(id));
    try {
        // A standard template, number 0, has no file path: the call throws with Aux -1, yet
        // GetMtfTemplate still returns the template.
        GetTemplatePath(TemplateId{"OPGEN", "APP-11(C) CHANGE01", "OPGEN", 0});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Aux(), -1);
    }
    EXPECT_TRUE(GetMtfTemplate(TemplateId{"OPGEN", "APP-11(C) CHANGE01", "OPGEN", 0}));
}

TEST_F(TemplatesTest, TemplateFileChainRoundTrips)
{
    MtfTemplateFile first;
    // The ampersand must be escaped when written and restored when parsed.
    first.name = "A & B";
    first.description = "first";
    first.tmpl = Customised();
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the chain's destructor deletes its next entries
    first.next = new MtfTemplateFile;
    first.next->name = "second";
    auto raw = FormatTemplate(&first);
    auto chain = ParseTemplate(std::string(raw->View()));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->name, "A & B");
    EXPECT_EQ(Describe(chain->tmpl), Describe(first.tmpl));
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(chain->next->name, "second");
    EXPECT_EQ(chain->next->next, nullptr);

    // A template file element with no templates parses to an empty chain.
    EXPECT_FALSE(ParseTemplate("<?xml version=\"1.0\"?><tealTemplateFile/>"));
    // A root element with another name throws.
    EXPECT_THROW(ParseTemplate("<notatemplate/>"), Exception);
    // A hidden range that reaches 999999999 is refused with an exception rather than stored.
    EXPECT_THROW(ParseTemplate("<tealTemplateFile><template><settings><set n='1'><subfield>"
                               "<hidden>1-999999999</hidden></subfield></set></settings></template>"
                               "</tealTemplateFile>"),
                 Exception);
}

TEST_F(TemplatesTest, ListFlagsChooseStandardAndUserTemplates)
{
    CreateBookEntry(MsgId{"GENADMIN", "APP-11(D) 1", "GENADMIN"}, "FUEL", "");
    // Counts entries whose userTemplate equals user; each comparison adds 0 or 1.
    auto count = [](const TemplateListHolder& h, int user) {
        int n = 0;
        for (auto* e = h.Get(); e; e = e->next) {
            n += e->userTemplate == user;
        }
        return n;
    };
    // 'S' with no id list covers every message: 7 standard entries plus the one user entry created
    // above.
    auto all = GetMtfTemplateList('S', nullptr, 0);
    EXPECT_EQ(count(all, 0), 7);
    EXPECT_EQ(count(all, 1), 1);
    // 'U' with 2 lists only the user entry.
    auto users = GetMtfTemplateList('U', nullptr, 2);
    EXPECT_EQ(count(users, 0), 0);
    EXPECT_EQ(count(users, 1), 1);
    EXPECT_EQ(all->useForCreation, 1);
    EXPECT_EQ(all->templateText, "APP11C-CH01");
}

TEST_F(TemplatesTest, TwoProcessesGetDistinctBookNumbers)
{
    constexpr int kPerProcess = 15;
    // After fork both processes create entries in the same book at the same time.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int ok = 0;
        for (int i = 0; i < kPerProcess; ++i) {
            ok += CreateBookEntry(kOpgen, "child", "") > 0;
        }
        // _exit ends the child without running atexit handlers or test teardown, and reports
        // through its exit status whether every creation returned a positive number.
        _exit(ok == kPerProcess ? 0 : 1);
    }
    for (int i = 0; i < kPerProcess; ++i) {
        CreateBookEntry(kOpgen, "parent", "");
    }
    int status = 0;
    // waitpid blocks until the child ends, and WIFEXITED rules out a crash before the exit status
    // is read.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::set<int> numbers;
    auto users = GetMtfTemplateList('U', nullptr, 2);
    for (auto* e = users.Get(); e; e = e->next) {
        numbers.insert(e->number);
    }
    // Thirty distinct numbers whose largest is 30 mean that no two creations shared a number and
    // that the numbering ends at the total made.
    EXPECT_EQ(numbers.size(), 2u * kPerProcess);
    EXPECT_EQ(*numbers.rbegin(), 2 * kPerProcess);
}

} // namespace
