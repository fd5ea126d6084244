// User templates and schema packages with the real program: saving the open message as a user
// template, listing, matching and using it, exporting it in a package, pending deletes with
// rollback and commit, importing the package into another installation, schema package imports
// and the central schema repository, and two programs committing templates into one data folder.
#include "base/config/ConfigKeys.h"
#include "base/text/PercentEncode.h"
#include "formsengine/packages/CpkArchive.h"
#include "tests/e2e/SharedDataProgram.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace {

using namespace E2e;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The files of a newer APP-11(D) package, "APP11D-2" (baseline "APP-11(D) 2"), made from the
// shipped "APP11D-1", as entries "<folder>/<file>".
Forms::Engine::ArchiveEntries NewerPackage()
{
    Forms::Engine::ArchiveEntries entries;
    for (const auto& file :
         fs::directory_iterator(std::string(TEAL_SOURCE_DIR) + "/formsengine/data/APP11D-1")) {
        std::string text = Replace(ReadFile(file.path()), "APP11D-1", "APP11D-2");
        text = Replace(Replace(text, "APP-11(D) 1", "APP-11(D) 2"), "(d):1", "(d):2");
        text = Replace(Replace(text, "msgid-version \"1\"", "msgid-version \"2\""), "fixed 3 \"1\"",
                       "fixed 3 \"2\"");
        entries["APP11D-2/" + file.path().filename().string()] = text;
    }
    return entries;
}

class TemplatesRoad : public ::testing::Test
{
protected:
    fs::path Data(const std::string& name) const { return scratch_.Folder() / name; }

    Installation scratch_; // a folder for the data folders and files the tests share
};

TEST_F(TemplatesRoad, AUserTemplateLivesThroughSaveListUseExportDeleteAndImport)
{
    RealProgram first(Data("first"));
    first.CallJson("createMessage", OpgenTemplate());
    EXPECT_EQ(first.Call("saveAsUserTemplate", {{"customFile", ""}}).body, "{}");
    // A second save rewrites the entry the first one made.
    EXPECT_EQ(first.Call("saveAsUserTemplate", {{"customFile", ""}, {"customShowTOC", false}}).body, "{}");
    const Json users = first.CallJson("getUserTemplates", Json::object());
    ASSERT_EQ(users.size(), 1u) << users.dump();
    const Json saved = users[0];
    EXPECT_EQ(saved["basicTemplate"], "OPGEN#1");
    EXPECT_EQ(saved["userTemplate"], true);
    EXPECT_EQ(saved["no"], 1);

    // The message matches the standard template and the user template.
    const Json loaded =
        first.CallJson("loadMessage", {{"message", SampleText("opgen-valid.txt")}, {"bestMatch", false}});
    ASSERT_EQ(loaded["selectTemplate"], true) << loaded.dump();
    const Json matching = first.CallJson("getMatchingTemplates", Json::object());
    ASSERT_EQ(matching.size(), 2u) << matching.dump();
    EXPECT_EQ(matching[1]["basicTemplate"], "OPGEN#1");

    // A new message from it, then the template as a package for download.
    const Json created = first.CallJson(
        "createMessage",
        {{"basicTemplate", "OPGEN#1"}, {"baseline", "APP-11(C) CHANGE01"}, {"identifier", "OPGEN"}});
    EXPECT_TRUE(created.contains("readOnly")) << created.dump();
    const Json exported = first.CallJson(
        "exportConfigPackage", {{"isDownload", true}, {"selectedTemplates", {"1"}}, {"file", "x.cpk"}});
    ASSERT_EQ(exported["uri"], "zul/cpk/" + first.Key() + "/export.cpk") << exported.dump();
    const Answer package = Get(first.Port(), "/" + exported["uri"].get<std::string>());
    ASSERT_EQ(package.status, 200);
    EXPECT_EQ(package.body.rfind("PK", 0), 0u);

    // A pending delete hides it; rollback brings it back; commit removes it.
    first.CallJson("deleteUserTemplate", Json::array({saved}));
    EXPECT_TRUE(first.UserTemplateNames().empty());
    first.CallJson("rollbackUserTemplates", Json::object());
    EXPECT_EQ(first.UserTemplateNames(), std::vector<std::string>{"OPGEN"});
    first.CallJson("deleteUserTemplate", Json::array({saved}));
    first.CallJson("commitUserTemplates", Json::object());
    EXPECT_TRUE(first.UserTemplateNames().empty());

    // Another installation with a fresh data folder takes the package and has the template.
    RealProgram second(Data("second"));
    EXPECT_TRUE(second.UserTemplateNames().empty());
    second.UploadPackage(package.body);
    const Json imported = second.CallJson("importConfigPackage", Json::object());
    ASSERT_TRUE(imported.contains("schemas")) << imported.dump();
    EXPECT_EQ(second.UserTemplateNames(), std::vector<std::string>{"OPGEN"});
    // The upload was used up: a second import has nothing to import.
    const Answer again = second.Call("importConfigPackage", Json::object());
    EXPECT_EQ(again.status, 472);
    EXPECT_NE(again.body.find("50027"), std::string::npos) << again.body;
}

TEST_F(TemplatesRoad, TemplateFilesExportAndImportAsPendingTemplates)
{
    RealProgram program(Data("data"));
    program.CallJson("createMessage", OpgenTemplate());
    program.CallJson("saveAsUserTemplate", {{"customFile", ""}});
    const Json saved = program.CallJson("getUserTemplates", Json::object())[0];
    Json one = saved;
    one["template"] = "ESCORT";
    one["description"] = "for escorts";
    const fs::path folder = program.Place().Folder();
    // An empty array writes nothing; a text is not a template.
    EXPECT_EQ(program
                  .Call("exportUserTemplate",
                        {{"file", "none.tlt"}, {"path", folder.string()}, {"template", Json::array()}})
                  .body,
              "");
    EXPECT_FALSE(fs::exists(folder / "none.tlt"));
    const Answer malformed = program.Call(
        "exportUserTemplate", {{"file", "x.tlt"}, {"path", folder.string()}, {"template", "ESCORT"}});
    EXPECT_EQ(malformed.status, 472);
    Json missing = saved;
    missing["no"] = 42;
    EXPECT_EQ(
        program
            .Call("exportUserTemplate", {{"file", "x.tlt"}, {"path", folder.string()}, {"template", missing}})
            .status,
        472);

    program.CallJson("exportUserTemplate",
                     {{"file", "two.tlt"}, {"path", folder.string()}, {"template", {one, saved}}});
    ASSERT_TRUE(fs::exists(folder / "two.tlt"));
    // Importing the file again: both names are taken by then, so they get a number.
    program.CallJson("importUserTemplate", {{"file", "two.tlt"}, {"path", folder.string()}});
    program.CallJson("importUserTemplate", {{"file", "two.tlt"}, {"path", folder.string()}});
    EXPECT_EQ(program.UserTemplateNames(),
              (std::vector<std::string>{"OPGEN", "ESCORT", "OPGEN0", "ESCORT0", "OPGEN1"}));
    // The pending update renames; a rename of a template that is not in the book is refused at
    // once and leaves the queue as it was.
    Json rename = saved;
    rename["template"] = "RENAMED";
    rename["description"] = "";
    program.CallJson("updateUserTemplate", rename);
    Json ghost = saved;
    ghost["no"] = 77;
    ghost["basicTemplate"] = "OPGEN#77";
    EXPECT_EQ(program.Call("updateUserTemplate", ghost).status, 472);
    const std::vector<std::string> pending{"RENAMED", "ESCORT", "OPGEN0", "ESCORT0", "OPGEN1"};
    EXPECT_EQ(program.UserTemplateNames(), pending);
    program.CallJson("rollbackUserTemplates", Json::object());
    EXPECT_EQ(program.UserTemplateNames(), std::vector<std::string>{"OPGEN"});
}

TEST_F(TemplatesRoad, SchemaPackagesComeThroughUploadAndCommit)
{
    RealProgram program(Data("data"));
    const std::vector<std::string> before = program.SchemaIdentifiers();
    const fs::path archive = program.Place().Folder() / "newer.cpk";
    Forms::Engine::WriteArchive(archive.string(), NewerPackage());
    program.UploadPackage(ReadFile(archive));
    const Json imported = program.CallJson("importConfigPackage", Json::object());
    ASSERT_EQ(imported["schemas"].size(), 1u) << imported.dump();
    EXPECT_EQ(imported["schemas"][0]["lemcListIndex"], before.size());
    EXPECT_EQ(imported["schemas"][0]["identifier"], "APP11D-2");

    // Kept: committed with the package made inactive.
    Json keep = {{"updatedSchemas", Json::array({{{"lemcListIndex", before.size()},
                                                  {"active", false},
                                                  {"updatedTemplates", Json::array()}}})},
                 {"deletedSchemas", Json::array()}};
    EXPECT_EQ(program.Call("commitSchemas", keep).body, "{}");
    // A fresh list: positions follow the engine's order from now on.
    const Json listed = program.CallJson("getAllSchemas", Json::object());
    ASSERT_EQ(listed["schemas"].size(), before.size() + 1) << listed.dump();
    Json newer;
    for (const Json& schema : listed["schemas"]) {
        if (schema["identifier"] == "APP11D-2") {
            newer = schema;
        }
    }
    ASSERT_TRUE(newer.is_object()) << listed.dump();
    EXPECT_EQ(newer["active"], false);

    // Dropped: the browser's cancel deletes what it imported.
    program.CallJson("commitSchemas",
                     {{"updatedSchemas", Json::array()},
                      {"deletedSchemas", Json::array({{{"lemcListIndex", newer["lemcListIndex"]}}})}});
    EXPECT_EQ(program.SchemaIdentifiers(), before);

    // A package file the browser names; the extension counts in any case. Without overwriting, a
    // package already there is left alone and nothing is listed.
    const fs::path folder = program.Place().Folder() / "pkg";
    fs::create_directories(folder);
    fs::copy_file(archive, folder / "NEWER.CPK");
    const Json added = program.CallJson("importSchema", {{"path", folder.string()}, {"file", "NEWER.CPK"}});
    EXPECT_EQ(added["schemas"][0]["identifier"], "APP11D-2") << added.dump();
    EXPECT_EQ(
        program.Call("importSchema", {{"path", folder.string()}, {"file", "NEWER.CPK"}, {"overWrite", false}})
            .body,
        R"({"schemas":[]})");
    const Answer missing = program.Call("importSchema", {{"path", (folder / "none.cpk").string()}});
    EXPECT_EQ(missing.status, 472);
    EXPECT_NE(missing.body.find("50002"), std::string::npos) << missing.body;
}

TEST_F(TemplatesRoad, TheCentralRepositoryBringsNewerPackagesWithProgress)
{
    const fs::path repository = scratch_.Folder() / "repository";
    for (const auto& [name, content] : NewerPackage()) {
        fs::create_directories((repository / "v2" / name).parent_path());
        std::ofstream(repository / "v2" / name) << content;
    }
    std::ofstream(repository / "repository.xml")
        << "<SchemaDefinitionRepository><AddedSchemas>"
           "<Schema identifier=\"APP11D-1\" folder=\"elsewhere\"/>"
           "<Schema identifier=\"ZZ-ABSOLUTE\" folder=\"/etc\"/>"
           "<Schema identifier=\"APP11D-2\" folder=\"v2/APP11D-2\"/>"
           "<Schema identifier=\"APP11D-2\" folder=\"ignored\"/>"
           "</AddedSchemas><RemovedSchemas><Schema identifier=\"VMF6017C\"/><Schema "
           "identifier=\"NOT-THERE\"/>"
           "</RemovedSchemas></SchemaDefinitionRepository>";
    RealProgram program(Data("data"), [&](Installation& place) {
        place.SetConfig(ConfigKeys::CentralSchemaRepository, repository.string());
    });
    const std::vector<std::string> before = program.SchemaIdentifiers();
    ASSERT_NE(std::find(before.begin(), before.end(), "VMF6017C"), before.end());

    ASSERT_EQ(program.Call("updateSchemas", Json::object(), "&hndl=H1").status, 200);
    std::vector<std::string> notes;
    for (int i = 0; i < 20; ++i) {
        const Answer item = program.Poll();
        ASSERT_EQ(item.status, 200);
        if (item.HasHeader("zul-handle")) {
            EXPECT_EQ(item.body, "");
            break;
        }
        notes.push_back(item.body);
    }
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes[0].find(R"({"type":"LoadFile","comm":")" + (repository / "v2" / "APP11D-2").string()),
              std::string::npos)
        << notes[0];
    const std::vector<std::string> after = program.SchemaIdentifiers();
    EXPECT_NE(std::find(after.begin(), after.end(), "APP11D-2"), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), "VMF6017C"), after.end());
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(TemplatesRoad, TwoProgramsCommittingAtOnceKeepEveryTemplate)
{
    const fs::path shared = Data("shared");
    RealProgram a(shared);
    RealProgram b(shared);
    // Each imports a file of the standard template under its own name five times, then both
    // commit together: every import becomes a book entry of its own.
    Json standard = OpgenTemplate();
    standard["no"] = 0;
    standard["description"] = "";
    std::set<std::string> expected;
    for (auto [program, name] : {std::pair{&a, "FROM-A"}, std::pair{&b, "FROM-B"}}) {
        standard["template"] = name;
        const std::string file = std::string(name) + ".tlt";
        program->CallJson("exportUserTemplate",
                          {{"file", file}, {"path", scratch_.Folder().string()}, {"template", standard}});
        for (int i = 0; i < 5; ++i) {
            program->CallJson("importUserTemplate", {{"file", file}, {"path", scratch_.Folder().string()}});
            expected.insert(i == 0 ? std::string(name) : name + std::to_string(i - 1));
        }
    }
    auto commitA =
        std::async(std::launch::async, [&] { return a.Call("commitUserTemplates", Json::object()); });
    auto commitB =
        std::async(std::launch::async, [&] { return b.Call("commitUserTemplates", Json::object()); });
    EXPECT_EQ(commitA.get().status, 200);
    EXPECT_EQ(commitB.get().status, 200);
    const Json users = a.CallJson("getUserTemplates", Json::object());
    std::set<std::string> names;
    std::set<int> numbers;
    for (const Json& entry : users) {
        names.insert(entry["template"].get<std::string>());
        numbers.insert(entry["no"].get<int>());
    }
    EXPECT_EQ(names, expected) << users.dump();
    EXPECT_EQ(numbers.size(), 10u) << users.dump();
}

} // namespace
