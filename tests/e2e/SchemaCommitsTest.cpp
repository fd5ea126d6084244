// Package and template states committed by the browser, with real programs sharing one data
// folder: a commit makes only the changes its browser made, so one program's commit (or central
// repository update) never undoes the other's; a change to a package removed elsewhere is named as
// left out; a package imported again takes the place of its listed record.
#include "tests/e2e/SharedDataProgram.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using namespace E2e;
using Json = nlohmann::ordered_json;

// The listed package with that identifier (null when none).
Json Package(const Json& listed, const std::string& identifier)
{
    for (const Json& schema : listed["schemas"]) {
        if (schema["identifier"] == identifier) {
            return schema;
        }
    }
    return Json();
}

// A commit of the templates' changed states, the package's "active" as listed.
Json Commit(const Json& package, const std::vector<Json>& templates)
{
    Json updated = Json::array();
    for (const Json& t : templates) {
        updated.push_back({{"treeListIndex", t["treeListIndex"]},
                           {"sdate", t["sdate"]},
                           {"edate", t["edate"]},
                           {"prepare", t["prepare"]},
                           {"active", t["active"]}});
    }
    return {{"updatedSchemas", Json::array({{{"lemcListIndex", package["lemcListIndex"]},
                                             {"active", package["active"]},
                                             {"updatedTemplates", updated}}})},
            {"deletedSchemas", Json::array()}};
}

// The packages of a listing by identifier, each without its list position (which a removal
// elsewhere moves).
std::map<std::string, Json> ByIdentifier(const Json& listed)
{
    std::map<std::string, Json> packages;
    for (Json schema : listed["schemas"]) {
        schema.erase("lemcListIndex");
        packages[schema["identifier"]] = schema;
    }
    return packages;
}

// A template entry of a listing with its "prepare" turned over.
Json TurnedOver(const Json& entry)
{
    Json turned = entry;
    turned["prepare"] = !entry["prepare"].get<bool>();
    return turned;
}

class SchemaCommits : public ::testing::Test
{
protected:
    Installation scratch_; // the shared data folder
};

TEST_F(SchemaCommits, TwoProgramsChangingOnePackageKeepBothChanges)
{
    RealProgram a(scratch_.Folder() / "shared");
    RealProgram b(scratch_.Folder() / "shared");
    const Json packageA = Package(a.CallJson("getAllSchemas", Json::object()), "APP11C-CH01");
    const Json packageB = Package(b.CallJson("getAllSchemas", Json::object()), "APP11C-CH01");
    ASSERT_TRUE(packageA.is_object() && packageB.is_object());
    ASSERT_GE(packageA["templates"].size(), 3u) << packageA.dump();

    Json fromA = packageA["templates"][1];
    fromA["prepare"] = false;
    EXPECT_EQ(a.Call("commitSchemas", Commit(packageA, {fromA})).body, "{}");
    Json fromB = packageB["templates"][2];
    fromB["sdate"] = 20260101;
    fromB["active"] = false;
    EXPECT_EQ(b.Call("commitSchemas", Commit(packageB, {fromB})).body, "{}");

    for (RealProgram* program : {&a, &b}) {
        const Json now = Package(program->CallJson("getAllSchemas", Json::object()), "APP11C-CH01");
        EXPECT_EQ(now["templates"][1]["prepare"], false) << now.dump();
        EXPECT_EQ(now["templates"][2]["sdate"], 20260101) << now.dump();
        EXPECT_EQ(now["templates"][2]["active"], false) << now.dump();
        EXPECT_EQ(now["templates"][0], packageA["templates"][0]) << now.dump();
    }
}

TEST_F(SchemaCommits, APackageImportedAgainTakesThePlaceOfItsListedRecord)
{
    RealProgram program(scratch_.Folder() / "data");
    const Json listed = program.CallJson("getAllSchemas", Json::object());
    const Json package = Package(listed, "APP11D-1");
    ASSERT_TRUE(package.is_object()) << listed.dump();

    const Json imported = program.CallJson(
        "importSchema", {{"path", std::string(TEAL_SOURCE_DIR) + "/formsengine/data/APP11D-1"}});
    ASSERT_EQ(imported["schemas"].size(), 1u) << imported.dump();
    EXPECT_EQ(imported["schemas"][0]["lemcListIndex"], package["lemcListIndex"]) << imported.dump();

    Json changed = package["templates"][0];
    changed["prepare"] = !changed["prepare"].get<bool>();
    EXPECT_EQ(program.Call("commitSchemas", Commit(package, {changed})).body, "{}");
    const Json now = Package(program.CallJson("getAllSchemas", Json::object()), "APP11D-1");
    EXPECT_EQ(now["templates"][0]["prepare"], changed["prepare"]) << now.dump();
    EXPECT_EQ(now["lemcListIndex"], package["lemcListIndex"]);
}

// A change to a package that another program removed after this one listed it cannot be stored:
// the change beside it is, and the answer is 50011 naming the package left out. A program that
// lists afresh sees exactly that.
TEST_F(SchemaCommits, AChangeToAPackageRemovedElsewhereIsNamedAsLeftOut)
{
    RealProgram a(scratch_.Folder() / "shared");
    RealProgram b(scratch_.Folder() / "shared");
    const Json listed = a.CallJson("getAllSchemas", Json::object());
    const Json removed = Package(listed, "APP11D-1");
    const Json kept = Package(listed, "APP11C-CH01");
    ASSERT_TRUE(removed.is_object() && kept.is_object()) << listed.dump();
    const Json listedB = b.CallJson("getAllSchemas", Json::object());
    const Json deletion = {
        {"updatedSchemas", Json::array()},
        {"deletedSchemas", {{{"lemcListIndex", Package(listedB, "APP11D-1")["lemcListIndex"]}}}}};
    ASSERT_EQ(b.Call("commitSchemas", deletion).body, "{}");

    Json commit = Commit(kept, {TurnedOver(kept["templates"][1])});
    commit["updatedSchemas"].push_back(
        Commit(removed, {TurnedOver(removed["templates"][0])})["updatedSchemas"][0]);
    const Answer answer = a.Call("commitSchemas", commit);
    ASSERT_EQ(answer.status, 472) << answer.body;
    const Json error = Json::parse(answer.body);
    EXPECT_EQ(error["errorCode"], 50011) << answer.body;
    EXPECT_NE(error["cause"].get<std::string>().find("APP11D-1"), std::string::npos) << answer.body;

    std::map<std::string, Json> expected = ByIdentifier(listed);
    expected.erase("APP11D-1");
    expected["APP11C-CH01"]["templates"][1] = TurnedOver(kept["templates"][1]);
    RealProgram fresh(scratch_.Folder() / "shared");
    EXPECT_EQ(ByIdentifier(fresh.CallJson("getAllSchemas", Json::object())), expected);
}

// updateSchemas with a central repository writes only what it imports and removes: what another
// program committed after this one listed the packages stays, and so does this program's own
// template-list change.
TEST_F(SchemaCommits, TheCentralRepositoryKeepsWhatOthersCommitted)
{
    const std::filesystem::path repository = scratch_.Folder() / "repository";
    std::filesystem::create_directories(repository);
    std::ofstream(repository / "repository.xml")
        << "<SchemaDefinitionRepository><RemovedSchemas><Schema identifier=\"VMF6017C\"/>"
           "</RemovedSchemas></SchemaDefinitionRepository>";
    RealProgram a(scratch_.Folder() / "shared", [&](Installation& place) {
        place.SetConfig(ConfigKeys::CentralSchemaRepository, repository.string());
    });
    RealProgram b(scratch_.Folder() / "shared");
    const Json listed = a.CallJson("getAllSchemas", Json::object());
    const Json package = Package(b.CallJson("getAllSchemas", Json::object()), "APP11C-CH01");
    ASSERT_TRUE(package.is_object());

    Json fromB = TurnedOver(package["templates"][1]);
    fromB["sdate"] = 20260101;
    ASSERT_EQ(b.Call("commitSchemas", Commit(package, {fromB})).body, "{}");
    ASSERT_EQ(a.Call("updateSchemas", Json::object()).status, 200);
    ASSERT_EQ(a.Call("applySchemaChanges",
                     {{"changedValues", {{"OPGEN:OPGENAPP-11(C) CHANGE01", {{"useForCreation", false}}}}}})
                  .status,
              200);

    std::map<std::string, Json> expected = ByIdentifier(listed);
    expected.erase("VMF6017C");
    expected["APP11C-CH01"]["templates"][1] = fromB;
    expected["APP11C-CH01"]["templates"][0]["prepare"] = false;
    RealProgram fresh(scratch_.Folder() / "shared");
    EXPECT_EQ(ByIdentifier(fresh.CallJson("getAllSchemas", Json::object())), expected);
}

} // namespace
