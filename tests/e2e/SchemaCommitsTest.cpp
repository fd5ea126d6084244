// Package and template states committed by the browser, with two real programs sharing one data
// folder: a commit makes only the changes its browser made, so one program's commit never undoes
// the other's; a package imported again takes the place of its listed record.
#include "tests/e2e/SharedDataProgram.h"

#include <gtest/gtest.h>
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

} // namespace
