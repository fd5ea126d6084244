// Pending user-template changes with the real program, one program or two sharing a data folder:
// an import always adds a new user template (from a template file and from a configuration
// package alike), deleting one entry of a pending import takes back only that entry, a change that
// cannot be made does not hold back the others, a document whose template another session deleted
// is still saved as a template, and saving into a template keeps a rename made elsewhere.
#include "tests/e2e/EditSession.h"
#include "tests/e2e/SharedDataProgram.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class UserTemplateChanges : public ::testing::Test
{
protected:
    fs::path Data(const std::string& name) const { return scratch_.Folder() / name; }
    fs::path Files() const { return scratch_.Folder(); }

    // A new OPGEN message saved as a user template; answers its list entry.
    static Json SaveOpgenTemplate(RealProgram& program)
    {
        program.CallJson("createMessage", OpgenTemplate());
        EXPECT_EQ(program.Call("saveAsUserTemplate", {{"customFile", ""}}).body, "{}");
        const Json users = program.CallJson("getUserTemplates", Json::object());
        EXPECT_EQ(users.size(), 1u) << users.dump();
        return users.empty() ? Json() : users[0];
    }

    // Writes the templates (list entries, each under its "template" name) into one template file.
    void Export(RealProgram& program, const std::string& file, const Json& templates)
    {
        program.CallJson("exportUserTemplate",
                         {{"file", file}, {"path", Files().string()}, {"template", templates}});
    }
    void Import(RealProgram& program, const std::string& file)
    {
        program.CallJson("importUserTemplate", {{"file", file}, {"path", Files().string()}});
    }
    // The template file of the user template numbered "no" in the entry, as the engine holds it.
    std::string Exported(RealProgram& program, const Json& entry, const std::string& file)
    {
        Export(program, file, entry);
        return ReadFile(Files() / file);
    }

    Installation scratch_; // the data folders and template files
};

TEST_F(UserTemplateChanges, ImportsAlwaysAddNewTemplatesOnBothRoads)
{
    RealProgram program(Data("data"));
    const Json saved = SaveOpgenTemplate(program);

    // A template file of the same type and number, then the template saved with other settings.
    Json other = saved;
    other["description"] = "from a file";
    Export(program, "file.tlt", other);
    program.CallJson("saveAsUserTemplate", {{"customFile", ""}, {"customShowTOC", false}});
    const std::string before = Exported(program, saved, "before.tlt");
    ASSERT_NE(before, ReadFile(Files() / "file.tlt"));

    // Listed as "OPGEN0" and committed as a template of its own; "OPGEN" keeps what it held.
    Import(program, "file.tlt");
    EXPECT_EQ(program.UserTemplateNames(), (std::vector<std::string>{"OPGEN", "OPGEN0"}));
    ASSERT_EQ(program.Call("commitUserTemplates", Json::object()).status, 200);
    const Json users = program.CallJson("getUserTemplates", Json::object());
    ASSERT_EQ(users.size(), 2u) << users.dump();
    EXPECT_EQ(users[0]["template"], "OPGEN");
    EXPECT_EQ(users[0]["no"], 1);
    EXPECT_EQ(users[1]["template"], "OPGEN0");
    EXPECT_EQ(users[1]["description"], "from a file");
    EXPECT_EQ(Exported(program, saved, "after.tlt"), before);

    // A configuration package holding "OPGEN", imported twice, follows the same rule.
    const Json exported =
        program.CallJson("exportConfigPackage", {{"isDownload", true}, {"selectedTemplates", {"1"}}});
    const Answer package = Get(program.Port(), "/" + exported["uri"].get<std::string>());
    ASSERT_EQ(package.status, 200);
    for (int i = 0; i < 2; ++i) {
        program.UploadPackage(package.body);
        program.CallJson("importConfigPackage", Json::object());
    }
    EXPECT_EQ(program.UserTemplateNames(), (std::vector<std::string>{"OPGEN", "OPGEN0", "OPGEN1", "OPGEN2"}));
    EXPECT_EQ(Exported(program, saved, "last.tlt"), before);
}

TEST_F(UserTemplateChanges, DeletingOneEntryOfAPendingImportTakesBackOnlyThatEntry)
{
    RealProgram program(Data("data"));
    const Json saved = SaveOpgenTemplate(program);
    Json one = saved;
    one["template"] = "ONE";
    Json two = saved;
    two["template"] = "TWO";
    Export(program, "two.tlt", {one, two});

    for (const std::string taken : {"ONE", "TWO"}) {
        SCOPED_TRACE("deleting " + taken);
        Import(program, "two.tlt");
        const Json pending = program.CallJson("getUserTemplates", Json::object());
        ASSERT_EQ(pending.size(), 3u) << pending.dump();
        for (const Json& entry : pending) {
            if (entry["template"] == taken) {
                program.CallJson("deleteUserTemplate", Json::array({entry}));
            }
        }
        const std::string kept = taken == "ONE" ? "TWO" : "ONE";
        EXPECT_EQ(program.UserTemplateNames(), (std::vector<std::string>{"OPGEN", kept}));
        program.CallJson("commitUserTemplates", Json::object());
        EXPECT_EQ(program.UserTemplateNames(), (std::vector<std::string>{"OPGEN", kept}));
        // Back to the saved template alone for the next round.
        const Json users = program.CallJson("getUserTemplates", Json::object());
        ASSERT_EQ(users.size(), 2u) << users.dump();
        program.CallJson("deleteUserTemplate", Json::array({users[1]}));
        program.CallJson("commitUserTemplates", Json::object());
    }
}

// A file that is no template file is refused with the template error naming the file and why,
// never as an unexpected error, and nothing is queued.
TEST_F(UserTemplateChanges, AFileThatIsNoTemplateIsRefusedNamingIt)
{
    RealProgram program(Data("data"));
    SaveOpgenTemplate(program);
    std::ofstream(Files() / "message.txt") << SampleText("opgen-valid.txt");
    std::ofstream(Files() / "notes.xml") << "<notes><note>a template it is not</note></notes>";
    std::ofstream(Files() / "cut.tlt") << "<tealTemplateFile><template name=\"OPGEN\">";
    const struct
    {
        const char* file;
        const char* why;
    } cases[] = {
        {"message.txt", "not well-formed XML"},
        {"notes.xml", "not a template file"},
        {"cut.tlt", "not well-formed XML"},
    };
    for (const auto& c : cases) {
        const Answer refused =
            program.Call("importUserTemplate", {{"file", c.file}, {"path", Files().string()}});
        ASSERT_EQ(refused.status, 472) << c.file << ": " << refused.body;
        const Json error = Json::parse(refused.body);
        EXPECT_EQ(error["errorCode"], 50011) << refused.body;
        const std::string cause = error.value("cause", "");
        EXPECT_EQ(cause.rfind(std::string(c.file) + ": ", 0), 0U) << refused.body;
        EXPECT_NE(cause.find(c.why), std::string::npos) << refused.body;
        EXPECT_NE(error.value("errorMessage", "").find(cause), std::string::npos) << refused.body;
    }
    EXPECT_EQ(program.UserTemplateNames(), std::vector<std::string>{"OPGEN"});
    EXPECT_EQ(program.Call("commitUserTemplates", Json::object()).body, "");
    EXPECT_EQ(program.UserTemplateNames(), std::vector<std::string>{"OPGEN"});
}

TEST_F(UserTemplateChanges, AChangeThatCannotBeMadeDoesNotHoldBackTheOthers)
{
    const fs::path shared = Data("shared");
    RealProgram a(shared);
    RealProgram b(shared);
    const Json saved = SaveOpgenTemplate(a);
    Export(a, "opgen.tlt", saved);

    // A template file of a message type that is not installed is refused at once.
    std::string foreign = ReadFile(Files() / "opgen.tlt");
    for (std::size_t at = foreign.find("APP-11(C) CHANGE01"); at != std::string::npos;
         at = foreign.find("APP-11(C) CHANGE01", at)) {
        foreign.replace(at, 18, "APP-11(Z) NONE");
    }
    std::ofstream(Files() / "foreign.tlt") << foreign;
    const Answer refused =
        a.Call("importUserTemplate", {{"file", "foreign.tlt"}, {"path", Files().string()}});
    EXPECT_EQ(refused.status, 472) << refused.body;
    EXPECT_EQ(a.UserTemplateNames(), std::vector<std::string>{"OPGEN"});

    // A rename of a template that the other program deletes meanwhile: the import beside it is
    // made, the answer names the rename that failed, and nothing stays queued.
    Json rename = saved;
    rename["template"] = "RENAMED";
    rename["description"] = "";
    a.CallJson("updateUserTemplate", rename);
    Import(a, "opgen.tlt");
    EXPECT_EQ(a.UserTemplateNames(), (std::vector<std::string>{"RENAMED", "OPGEN"}));
    b.CallJson("deleteUserTemplate", Json::array({saved}));
    b.CallJson("commitUserTemplates", Json::object());

    const Answer committed = a.Call("commitUserTemplates", Json::object());
    ASSERT_EQ(committed.status, 472) << committed.body;
    const Json error = Json::parse(committed.body);
    EXPECT_EQ(error["errorCode"], 50011) << committed.body;
    EXPECT_NE(error["cause"].get<std::string>().find("RENAMED"), std::string::npos) << committed.body;
    EXPECT_EQ(a.UserTemplateNames(), std::vector<std::string>{"OPGEN"});
    EXPECT_EQ(b.UserTemplateNames(), std::vector<std::string>{"OPGEN"});
    EXPECT_EQ(a.Call("commitUserTemplates", Json::object()).body, "");
}

TEST_F(UserTemplateChanges, ADocumentWhoseTemplateWasDeletedIsSavedAsANewTemplate)
{
    const fs::path shared = Data("shared");
    RealProgram a(shared);
    RealProgram b(shared);
    const Json saved = SaveOpgenTemplate(a);
    b.CallJson("deleteUserTemplate", Json::array({saved}));
    b.CallJson("commitUserTemplates", Json::object());
    ASSERT_TRUE(a.UserTemplateNames().empty());

    const Json answer = a.CallJson("saveAsUserTemplate", {{"customFile", ""}});
    ASSERT_TRUE(answer.is_object());
    EXPECT_TRUE(answer.value("savedAsNewTemplate", false)) << answer.dump();
    const Json users = b.CallJson("getUserTemplates", Json::object());
    ASSERT_EQ(users.size(), 1u) << users.dump();
    EXPECT_EQ(users[0]["template"], "OPGEN");
    EXPECT_EQ(answer.value("no", -1), users[0]["no"]) << answer.dump();
    // From then on the saves rewrite that template.
    EXPECT_EQ(a.Call("saveAsUserTemplate", {{"customFile", ""}}).body, "{}");
    EXPECT_EQ(b.UserTemplateNames(), std::vector<std::string>{"OPGEN"});
}

// A document made from a user template and saved into it again saves its tree and settings only:
// the name and description another session committed meanwhile stay, as a program that lists the
// book afresh sees them, with the document's edit in the template.
TEST_F(UserTemplateChanges, SavingIntoATemplateKeepsARenameCommittedElsewhere)
{
    const fs::path shared = Data("shared");
    RealProgram a(shared);
    RealProgram d(shared);
    const Json saved = SaveOpgenTemplate(a);
    d.CallJson("createMessage", saved);
    const Json tree = d.CallJson("getMessageTree", {{"recurse", true}});
    const Json field = PathWhere(tree["message"], [](const Json& n) { return n.value("t", "") == "FLD"; });
    ASSERT_FALSE(field.empty()) << tree.dump();
    d.CallJson("changeFieldValue", {{"path", field}, {"newValue", "ROUNDTRIP"}});

    Json renamed = saved;
    renamed["template"] = "RENAMED";
    renamed["description"] = "renamed elsewhere";
    a.CallJson("updateUserTemplate", renamed);
    ASSERT_EQ(a.Call("commitUserTemplates", Json::object()).status, 200);

    EXPECT_EQ(d.Call("saveAsUserTemplate", {{"customFile", ""}, {"customShowTOC", false}}).body, "{}");

    RealProgram fresh(shared);
    const Json users = fresh.CallJson("getUserTemplates", Json::object());
    ASSERT_EQ(users.size(), 1u) << users.dump();
    for (const auto& [name, value] : renamed.items()) {
        if (name != "lastused") { // the time the template was last opened, by D among others
            EXPECT_EQ(users[0][name], value) << name << ": " << users.dump();
        }
    }
    const std::string exported = Exported(fresh, users[0], "saved.tlt");
    EXPECT_NE(exported.find("ROUNDTRIP"), std::string::npos) << exported;
    EXPECT_NE(exported.find("RENAMED"), std::string::npos) << exported;
    EXPECT_NE(exported.find("renamed elsewhere"), std::string::npos) << exported;
}

// Two sessions edit documents of one user template and save into it: the later save is refused
// naming the template, which keeps the first session's work. A session's saves over its own earlier
// save are not refused.
TEST_F(UserTemplateChanges, ASaveOverAnotherSessionsTemplateSaveIsRefused)
{
    const fs::path shared = Data("shared");
    RealProgram a(shared);
    RealProgram b(shared);
    const Json saved = SaveOpgenTemplate(a);
    b.CallJson("createMessage", saved);

    EXPECT_EQ(a.Call("saveAsUserTemplate", {{"customFile", ""}, {"customShowTOC", false}}).body, "{}");
    EXPECT_EQ(a.Call("saveAsUserTemplate", {{"customFile", ""}, {"customShowTOC", false}}).body, "{}");
    const std::string first = Exported(a, saved, "first.tlt");

    const Answer refused = b.Call("saveAsUserTemplate", {{"customFile", ""}});
    ASSERT_EQ(refused.status, 472) << refused.body;
    const Json error = Json::parse(refused.body);
    EXPECT_EQ(error["errorCode"], 50009);
    EXPECT_NE(error.value("cause", "").find("OPGEN"), std::string::npos) << refused.body;
    EXPECT_EQ(Exported(a, saved, "after.tlt"), first);
}

// A template save killed part way leaves a hidden temporary in the templates folder: a program's
// first template save removes it once it is plainly stale, and keeps one that may still be another
// program's save.
TEST_F(UserTemplateChanges, AProgramsFirstTemplateSaveRemovesStaleTemporaries)
{
    const fs::path shared = Data("shared");
    fs::path folder;
    Json saved;
    {
        RealProgram a(shared);
        saved = SaveOpgenTemplate(a);
    }
    for (const auto& entry : fs::recursive_directory_iterator(shared)) {
        if (entry.path().filename() == "1.tlt") {
            folder = entry.path().parent_path();
        }
    }
    ASSERT_FALSE(folder.empty());
    const fs::path stale = folder / ".1.tlt.Qw3rT5";
    const fs::path fresh = folder / ".1.tlt.Zx8cV2";
    std::ofstream(stale) << "half";
    std::ofstream(fresh) << "half";
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));

    RealProgram b(shared);
    b.CallJson("createMessage", saved);
    EXPECT_EQ(b.Call("saveAsUserTemplate", {{"customFile", ""}}).body, "{}");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
}

} // namespace
