/*
 * Builds a package whose set text carries HTML markup, then checks where help pages are placed
 * under the data folder's help directory. Each '/' and blank in the ids becomes '_', so a hostile
 * id stays inside that folder. Generated pages must escape the markup and be recorded in the
 * shared help map.
 */
#include "formsengine/Engine.h"
#include "formsengine/catalogue/DefLoader.h"
#include "formsengine/tests/EngineFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;
namespace fs = std::filesystem;

namespace {

class HelpTest : public EngineFixture
{
};

TEST_F(HelpTest, PagesLieUnderTheDataFolderAndEscapeDefinitionTexts)
{
    // A package whose texts carry markup, as an uploaded package could.
    auto f = CurrentFolders();
    // Loads the catalogue first, so the shipped one is in the fresh data folder before the extra
    // package is written beside it.
    Cat::CurrentCatalogue();
    fs::path pkg = fs::path(f.schema) / "MARKUP";
    fs::create_directories(pkg);
    for (const char* name : {"formats.def", "GENADMIN.msg"}) {
        fs::copy_file(ShippedData() + "/APP11D-1/" + name, pkg / name);
    }
    std::string sets = Cat::ReadTextFile(ShippedData() + "/APP11D-1/sets.def");
    // 14 is the length of long="SUBJECT", so only that attribute's text is replaced.
    sets.replace(sets.find("long=\"SUBJECT\""), 14, "long=\"<b>x</b>\"");
    std::ofstream(pkg / "sets.def") << sets;
    std::ofstream(pkg / "package.def") << "package MARKUP\nbaseline \"MARKUP 1\"\n"
                                          "template GENADMIN file=GENADMIN.msg\n";
    {
        Cat::WriteLock lock(f);
        // The stamp is bumped while holding the write lock; the closing brace releases the lock
        // before the help calls below.
        Cat::BumpStamp(f);
    }
    MsgId id{"GENADMIN", "MARKUP 1", "GENADMIN"};
    std::string index = GetHelpPath(&id, nullptr, nullptr);
    EXPECT_EQ(index, root_ + "/help/GENADMIN/MARKUP_1/index.html");
    SetId set{"GENADMIN", "MARKUP 1", "GENADMIN", "SUBJ"};
    std::string setPage = GetHelpPath(&id, &set, nullptr);
    FieldId field{"GENADMIN", "F024", "GENADMIN", "0024/001"};
    std::string fieldPage = GetHelpPath(nullptr, nullptr, &field);
    EXPECT_EQ(fieldPage, root_ + "/help/GENADMIN/fields/0024_001.html");
    MsgId hostile{"../../etc", "x/../y", "z"};
    // Tracing "../../etc": each '/' turns into '_', giving "_.._.._etc", so ".." never stands as
    // its own path component.
    EXPECT_EQ(GetHelpPath(&hostile, nullptr, nullptr), root_ + "/help/_.._.._etc/x_.._y/index.html");

    auto map = std::make_shared<HelpMap>();
    GenerateHelp("GENADMIN/MARKUP_1", id, map, "MARKUP");
    ASSERT_TRUE(fs::exists(index));
    ASSERT_TRUE(fs::exists(fieldPage));
    std::string html = Cat::ReadTextFile(setPage);
    EXPECT_NE(html.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>x"), std::string::npos);
    // The map is shared and guarded by its mutex, so it is read while holding that mutex.
    std::lock_guard lock(map->mutex);
    EXPECT_EQ(map->pages.count("MARKUP_1/set_SUBJ.html"), 1u);
    EXPECT_EQ(map->pages.count("MARKUP_1/index.html"), 1u);
}

} // namespace
