/*
 * Tests configuration packages from export to import. A package exported with a user template into
 * a .cpk archive must import into an empty data folder. Archives with unsafe paths or faulty
 * content must be refused without leaving files. The tests also cover saving package state only
 * for the records passed, deleting a package, importing archives dropped into the auto-import
 * folder, and importing fixture packages from folders. Each test starts with the shipped catalogue
 * of three packages. UseEmptyDataFolder points the engine at a second folder with no shipped
 * catalogue, so imports there start from nothing.
 */
#include "formsengine/Engine.h"
#include "formsengine/catalogue/DefLoader.h"
#include "formsengine/packages/CpkArchive.h"
#include "formsengine/tests/EngineFixture.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;
namespace fs = std::filesystem;

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kOpgen{"OPGEN", "APP-11(C) CHANGE01", "OPGEN"};

class PackagesTest : public EngineFixture
{
protected:
    // Switches the engine to a second, empty data folder (no shipped catalogue).
    std::string UseEmptyDataFolder()
    {
        // The folder lies inside the fixture's scratch root, so TearDown removes it too; shipped
        // is left unset.
        std::string other = root_ + "/other";
        EngineFolders f;
        f.tealData = other;
        SetEngineFolders(f);
        return other;
    }

    static std::vector<std::string> PackageIds()
    {
        std::vector<std::string> ids;
        // Lists the identifiers of all packages the current catalogue holds, in list order.
        auto lists = GetAllLemcList();
        for (const auto& p : *lists) {
            ids.push_back(p->identifier);
        }
        return ids;
    }

    static std::vector<std::string> Leftovers(const std::string& folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        // Passing the error code makes a missing folder give an empty list instead of throwing.
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
};

TEST_F(PackagesTest, ExportedPackageImportsIntoAnEmptyDataFolder)
{
    // The entry's number n names the user template saved next and is the record passed to the
    // export. "NOSUCH" matches nothing and comes back as left over, and written reports that the
    // archive was made in root_.
    int n = CreateBookEntry(kOpgen, "ESCORT OPGEN", "escort groups");
    MtfTemplate t;
    t.SetCustomFileEntry("views/escort.xsl");
    SaveMtfTemplate(TemplateId{"OPGEN", "APP-11(C) CHANGE01", "OPGEN#1", n}, t, "");
    bool written = false;
    auto left =
        ExportConfigurationPackage("export.cpk", root_, {std::to_string(n), "NOSUCH"}, nullptr, written);
    EXPECT_TRUE(written);
    EXPECT_EQ(left, std::vector<std::string>{"NOSUCH"});

    std::string cpk = root_ + "/export.cpk";
    UseEmptyDataFolder();
    EXPECT_TRUE(PackageIds().empty());
    // The import brings the package behind the user template, and the template itself with its
    // custom file entry.
    auto [installed, failed] = ImportMissionFile(nullptr, cpk, false);
    EXPECT_FALSE(failed);
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0]->identifier, "APP11C-CH01");
    EXPECT_EQ(PackageIds(), std::vector<std::string>{"APP11C-CH01"});
    auto users = GetMtfTemplateList('U', nullptr, 2);
    ASSERT_TRUE(users);
    EXPECT_EQ(users->name, "ESCORT OPGEN");
    auto back =
        GetMtfTemplate(TemplateId{"OPGEN", "APP-11(C) CHANGE01", users->basicTemplate, users->number});
    EXPECT_EQ(back->GetCustomFileEntry(), "views/escort.xsl");

    // Importing again without overwrite installs nothing.
    auto again = ImportMissionFile(nullptr, cpk, false);
    // Without overwrite, a package that is already present is skipped; this counts as neither
    // installed nor failed.
    EXPECT_TRUE(again.first.empty());
    EXPECT_FALSE(again.second);
}

TEST_F(PackagesTest, UnsafeOrFaultyArchivesAreRefusedAndLeaveNothingBehind)
{
    std::string good = Cat::ReadTextFile(ShippedData() + "/APP11D-1/package.def");
    ArchiveEntries base;
    for (const char* f : {"package.def", "formats.def", "sets.def", "GENADMIN.msg"}) {
        base[std::string("APP11D-1/") + f] = Cat::ReadTextFile(ShippedData() + "/APP11D-1/" + f);
    }

    struct Case
    {
        const char* what;
        std::string entry;
        std::string content;
    } cases[] = {
        {"escaping path", "../evil.def", "x"},
        {"absolute path", "/tmp/evil.def", "x"},
        {"hidden folder", ".hidden/package.def", "x"},
        {"too deep", "APP11D-1/sub/file.def", "x"},
        {"broken definition", "APP11D-1/sets.def", "set MSGID\n  field 1 NOFORMAT\n"},
        {"folder naming another package", "OTHER/package.def", good},
    };
    // Every case imports into the same empty folder, so a package or file left by an earlier case
    // would fail the later checks.
    UseEmptyDataFolder();
    auto folders = CurrentFolders();
    for (const auto& c : cases) {
        ArchiveEntries entries = base;
        // Each case adds or replaces one entry in an otherwise complete copy of APP11D-1.
        entries[c.entry] = c.content;
        std::string cpk = root_ + "/bad.cpk";
        fs::remove(cpk);
        WriteArchive(cpk, entries);
        // Overwrite is true, so a refusal here cannot come from the package already existing.
        auto [installed, failed] = ImportMissionFile(nullptr, cpk, true);
        EXPECT_TRUE(failed) << c.what;
        EXPECT_TRUE(installed.empty()) << c.what;
        EXPECT_TRUE(PackageIds().empty()) << c.what;
        EXPECT_TRUE(Leftovers(folders.schema).empty()) << c.what;
        // The escaping entry must not appear in the scratch root.
        EXPECT_FALSE(fs::exists(root_ + "/evil.def"));
    }
    // A path with no archive behind it also fails.
    auto [i2, failed2] = ImportMissionFile(nullptr, root_ + "/notes.txt", true);
    EXPECT_TRUE(failed2);

    // A user template of a type that neither the archive nor the data folder has.
    ArchiveEntries withTemplate = base;
    // The template names OPGEN of APP-11(C) CHANGE01, which neither this archive nor the empty
    // folder provides. The whole import fails, and the archive's own package is not kept either.
    withTemplate["templates/1.tlt"] =
        "<?xml version=\"1.0\"?><tealTemplateFile version=\"1\"><template name=\"X\">"
        "<id identifier=\"OPGEN\" baseline=\"APP-11(C) CHANGE01\" basicTemplate=\"OPGEN#1\"/>"
        "</template></tealTemplateFile>";
    std::string cpk = root_ + "/template.cpk";
    WriteArchive(cpk, withTemplate);
    auto [i3, failed3] = ImportMissionFile(nullptr, cpk, true);
    EXPECT_TRUE(failed3);
    EXPECT_TRUE(PackageIds().empty());
    EXPECT_FALSE(GetMtfTemplateList('U', nullptr, 2));
}

TEST_F(PackagesTest, StateIsSavedOnlyForRecordsPassedAndPackagesCanBeRemoved)
{
    auto lists = GetAllLemcList();
    // Saving an empty list leaves all three shipped packages in place.
    ASSERT_EQ(lists->size(), 3u);
    SaveAllLemcList({});
    EXPECT_EQ(GetAllLemcList()->size(), 3u);

    auto d = (*lists)[1]; // APP11D-1
    // Only this record is saved, so the others keep active 1. The enveloped sample then matches
    // one baseline instead of two.
    d->active = 2;
    SaveAllLemcList({d});
    SchemaReference ref;
    auto ids = IdentifyMsg(RawView(ReadSample("genadmin-enveloped.txt")), ref);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->ids.size(), 1u); // the inactive baseline no longer offers itself
    EXPECT_EQ((*GetAllLemcList())[1]->active, 2);
    EXPECT_EQ((*GetAllLemcList())[0]->active, 1);

    DeleteLemc("VMF6017C");
    EXPECT_EQ(GetAllLemcList()->size(), 2u);
    // Once the package is deleted, its message definition is gone and the lookup throws.
    EXPECT_THROW(GetMsgDef(MsgId{"K05.1", "VMF6017C", "K05.1"}), Exception);
}

TEST_F(PackagesTest, AutomaticImportTakesDroppedArchives)
{
    bool written = false;
    ExportConfigurationPackage("vmf.cpk", root_, {"VMF6017C:K05.1VMF6017C"}, nullptr, written);
    ASSERT_TRUE(written);
    std::string cpk = root_ + "/vmf.cpk";
    std::string other = UseEmptyDataFolder();
    auto folders = CurrentFolders();
    fs::create_directories(folders.AutoImport());
    fs::copy_file(cpk, folders.AutoImport() + "/vmf.cpk");
    // The flag is clear both before and after the call; the call imports one archive and moves it
    // into done.
    EXPECT_FALSE(IsAutoImportInProgress());
    EXPECT_EQ(AutoImportConfigurationPackages(nullptr), 1);
    EXPECT_FALSE(IsAutoImportInProgress());
    EXPECT_TRUE(fs::exists(folders.AutoImport() + "/done/vmf.cpk"));
    EXPECT_EQ(PackageIds(), std::vector<std::string>{"VMF6017C"});
}

TEST_F(PackagesTest, FixturePackagesImportFromTheirFolders)
{
    std::string fixtures = std::string(TEAL_SOURCE_DIR) + "/formsengine/tests/fixtures";
    ASSERT_EQ(GetAllLemcList()->size(), 3u); // the shipped catalogue first
    for (const char* id : {"9SITREP-PKG", "CH02-SHORT", "CH02-URN", "EW-6040B", "OTHGOLD-1"}) {
        auto [installed, failed] = ImportMissionFile(nullptr, fixtures + "/" + id, false);
        EXPECT_FALSE(failed) << id;
        ASSERT_EQ(installed.size(), 1u) << id;
        EXPECT_EQ(installed[0]->identifier, id);
    }
    // Three shipped packages plus five imported.
    EXPECT_EQ(GetAllLemcList()->size(), 8u);
    // The OTHGOLD class comes from the imported OTHGOLD-1 fixture.
    EXPECT_EQ(GetClsDef(ClassId{"OTHGOLD 1"}, LemcId{"CONTACT"})->standard, kStdOthgold);
    auto def = GetMsgDef(MsgId{"OPGEN", "APP-11(C) CHANGE02", "OPGEN"});
    EXPECT_EQ(def->urn, "app-11(c):change02");
    // Two packages now offer OPGEN; the text's MSGID picks the baseline.
    SchemaReference ref;
    auto ids = IdentifyMsg(RawView("MSGID/OPGEN/APP-11(C)/CHANGE02/CTF 1//\n"), ref);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->ids.size(), 1u);
    EXPECT_EQ(ids->ids[0].baseline, "APP-11(C) CHANGE02");
}

} // namespace
