// Saving as a user template, package exports under restricted file access, and the browser's
// package changes, through a session's context on a fresh engine data folder.
#include "proxy/FileAccess.h"
#include "templates/tests/TemplateContext.h"

#include <fstream>

using TealConfig::DeleteConfigKey;
using TealConfig::SetConfigBool;
using TealConfig::SetConfigString;

namespace {

using namespace TemplatesTest;
namespace fs = std::filesystem;
namespace FE = Forms::Engine;

const Json kOpgen = {{"basicTemplate", "OPGEN"}, {"baseline", "APP-11(C) CHANGE01"}, {"identifier", "OPGEN"}};
const FE::TemplateId kFirstUser{"OPGEN", "APP-11(C) CHANGE01", "OPGEN#1", 1};

class TemplateOperations : public TemplateContext
{
protected:
    void SetUp() override
    {
        TemplateContext::SetUp();
        SetConfigString(ConfigKeys::TEALDir, DataFolder().string());
        fs::create_directories(DataFolder() / "views");
        std::ofstream(DataFolder() / "views" / "escort.xsl") << "<xsl/>";
    }
    void TearDown() override
    {
        SetConfigString(ConfigKeys::TEALDir, "");
        TemplateContext::TearDown();
    }
    fs::path DataFolder() const { return fs::path(root_) / "userdata"; }
};

TEST_F(TemplateOperations, SavingStoresTheTreeAndTheCustomSettings)
{
    EXPECT_EQ(Call("saveAsUserTemplate", {{"customFile", ""}}), "{}"); // no document yet
    Call("createMessage", kOpgen);
    const std::string escort = (DataFolder() / "views" / "escort.xsl").string();
    EXPECT_EQ(Call("saveAsUserTemplate",
                   {{"customFile", escort}, {"customIsDefault", true}, {"customShowTOC", false}}),
              "{}");
    FE::TemplateHolder saved = FE::GetMtfTemplate(kFirstUser);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetCustomFileEntry(), "views/escort.xsl");
    EXPECT_TRUE(saved->IsDefault());
    EXPECT_FALSE(saved->GetShowToc());
    EXPECT_NE(saved->GetTree(), nullptr);

    // The second save rewrites the same entry; a custom file that is not there is no default.
    Call("saveAsUserTemplate",
         {{"customFile", (DataFolder() / "gone.xsl").string()}, {"customIsDefault", true}});
    saved = FE::GetMtfTemplate(kFirstUser);
    EXPECT_EQ(saved->GetCustomFileEntry(), "gone.xsl");
    EXPECT_FALSE(saved->IsDefault());
    EXPECT_TRUE(saved->GetShowToc());
    EXPECT_FALSE(FE::GetMtfTemplate(FE::TemplateId{"OPGEN", "APP-11(C) CHANGE01", "OPGEN#2", 2}));
}

TEST_F(TemplateOperations, AFailedSaveRemovesTheEntryItMade)
{
    Call("createMessage", kOpgen);
    // A file where the template folder belongs: the template cannot be written.
    const fs::path templates = fs::path(root_) / "engine" / "user" / "templates";
    fs::create_directories(templates.parent_path());
    std::ofstream(templates) << "in the way";
    EXPECT_THROW(Call("saveAsUserTemplate", {{"customFile", ""}}), TealProxy::ProxyException);
    EXPECT_FALSE(FE::GetMtfTemplateList('U', nullptr, 2));
    // The document is still on its standard template: the next save makes the entry afresh.
    fs::remove(templates);
    Call("saveAsUserTemplate", {{"customFile", ""}});
    EXPECT_TRUE(FE::GetMtfTemplate(kFirstUser));
}

TEST_F(TemplateOperations, PackageExportsStayInsideTheSessionsFolders)
{
    Start(true);
    EXPECT_EQ(ErrorCode("exportConfigPackage", {{"file", "p.cpk"}, {"path", "../outside"}}), 50028);
    fs::create_directory_symlink(root_, Home() / "link");
    EXPECT_EQ(ErrorCode("exportConfigPackage", {{"file", "p.cpk"}, {"path", "link"}}), 50028);
    EXPECT_FALSE(fs::exists(fs::path(root_) / "p.cpk"));

    const Json written = Json::parse(Call("exportConfigPackage", {{"file", "p.cpk"}, {"path", ""}}));
    EXPECT_FALSE(written.contains("uri"));
    EXPECT_TRUE(fs::exists(Home() / "p.cpk"));
    // Even a package of nothing is a package the engine reads back (where the installation lets
    // browsers import packages).
    SetConfigBool(ConfigKeys::BrowsersAdminister, true);
    EXPECT_EQ(ErrorCode("importSchema", {{"path", "p.cpk"}, {"overWrite", false}}), 0);
    DeleteConfigKey(ConfigKeys::BrowsersAdminister);
    const Json download = Json::parse(
        Call("exportConfigPackage", {{"isDownload", true}, {"file", "ignored"}, {"path", "../x"}}));
    EXPECT_EQ(download["uri"], "zul/cpk/KEY/export.cpk");
    EXPECT_TRUE(fs::exists(Session() / "export.cpk"));
    // A template the engine does not have: named in the error, and no file.
    const Json unknown = {{"identifier", "OPGEN"},      {"baseline", "APP-11(C) CHANGE01"},
                          {"basicTemplate", "OPGEN#9"}, {"no", 9},
                          {"template", "NINE"},         {"description", ""}};
    EXPECT_EQ(ErrorCode("exportUserTemplate", {{"file", "t.tlt"}, {"path", ""}, {"template", {unknown}}}),
              50020);
    EXPECT_FALSE(fs::exists(Home() / "t.tlt"));
}

// The export's folder becomes a link to the folder that holds the log, where the package's name
// counts as one of the log's copies: swapped before the open, the export is refused; swapped once
// the folder is open, the package lands in the folder opened (moved aside), not beside the log.
TEST_F(TemplateOperations, APackageExportIntoASwappedFolderLeavesTheLogsFolderAlone)
{
    namespace Access = TealProxy::ProxyFunctions;
    Start(true);
    Access::FileAccessPolicy policy = Access::GetFileAccessPolicy();
    policy.hiddenFiles.push_back(Home() / "teal.log");
    Access::SetFileAccessPolicy(policy);
    fs::create_directory(Home() / "folder");
    const Json arguments = {{"file", "teal.log.cpk"}, {"path", "folder"}};
    EXPECT_EQ(ErrorCode("exportConfigPackage", arguments), 0);
    EXPECT_TRUE(fs::exists(Home() / "folder" / "teal.log.cpk"));

    int swaps = 0;
    const auto swap = [&](bool keep) {
        return [&, keep] {
            if (keep) {
                fs::rename(Home() / "folder", Home() / "held");
            } else {
                fs::remove_all(Home() / "folder");
            }
            fs::create_directory_symlink(".", Home() / "folder");
            ++swaps;
        };
    };
    Access::SetOpenAllowedHook(swap(false));
    EXPECT_EQ(ErrorCode("exportConfigPackage", arguments), 50028);
    Access::SetOpenAllowedHook({});
    fs::remove(Home() / "folder");
    fs::create_directory(Home() / "folder");
    Access::SetBeforeWriteHook(swap(true));
    EXPECT_EQ(ErrorCode("exportConfigPackage", arguments), 0);
    Access::SetBeforeWriteHook({});
    EXPECT_EQ(swaps, 2);
    EXPECT_TRUE(fs::exists(Home() / "held" / "teal.log.cpk"));
    EXPECT_FALSE(fs::exists(Home() / "teal.log.cpk"));
}

TEST_F(TemplateOperations, PackageChangesOutsideTheListAreIgnored)
{
    Json listed = Json::parse(Call("getAllSchemas", Json::object()));
    const std::string stamp = Stamp();
    const Json ignored = {
        {"updatedSchemas",
         Json::array({{{"lemcListIndex", -1}, {"active", false}, {"updatedTemplates", Json::array()}},
                      {{"lemcListIndex", listed["schemas"].size()},
                       {"active", false},
                       {"updatedTemplates", Json::array()}}})},
        {"deletedSchemas", Json::array({{{"lemcListIndex", 99}}})}};
    EXPECT_EQ(Call("commitSchemas", ignored), "{}");
    // Nothing was changed, so nothing is written.
    EXPECT_EQ(Stamp(), stamp);
    EXPECT_EQ(Json::parse(Call("getAllSchemas", Json::object())), listed);

    // The template selection list: OPGEN not for creation, the only VMF template deleted.
    EXPECT_EQ(Call("applySchemaChanges",
                   {{"changedValues", {{"OPGEN:OPGENAPP-11(C) CHANGE01", {{"useForCreation", false}}}}},
                    {"deletedValues", {{"K05.1:K05.1VMF6017C", true}}}}),
              "");
    listed = Json::parse(Call("getAllSchemas", Json::object()));
    EXPECT_EQ(listed["schemas"][0]["templates"][0]["prepare"], false);
    // A package whose identifier does not start with a digit stays, its template hidden.
    EXPECT_EQ(listed["schemas"].back()["identifier"], "VMF6017C");
    EXPECT_EQ(listed["schemas"].back()["templates"][0]["active"], false);
}

} // namespace
