/*
 * Tests the helpers that turn comma-separated language lists with ";q=" weights into a choice. It
 * covers parsing the entries and their weights, rejecting unsafe tags, picking the best existing
 * "<base>.<tag>.xml" in a folder with "<base>.xml" as the fallback, and picking a WebHelp folder.
 * Each fixture test gets its own scratch folder, removed afterwards. One test switches LC_NUMERIC
 * to German to show that weights are still read with a decimal point.
 */
#include "base/config/LanguageChoice.h"

#include "tests/support/ScratchFolder.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using TealConfig::IsSafeLanguageTag;
using TealConfig::ParseLanguageList;
using TealConfig::SelectLanguageXmlFile;
using TealConfig::SelectWebHelpLanguage;

namespace {

// Touch writes a one-byte file so the selectors find it on disk. Path builds the full path string
// those selectors return, so results compare as strings.
class LanguageChoice : public ::testing::Test
{
protected:
    void SetUp() override { folder_ = TestSupport::MakeScratchFolder("language-choice"); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Touch(const std::string& name) const { std::ofstream(folder_ / name) << "x"; }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

} // namespace

// "de;level=1;q=0.7" shows that parameters other than q are skipped. "q=abc" and "q=1.0x" both
// give weight 0, not the default 1. A bare "q" keeps 1, and an empty list still yields one empty
// tag.
TEST(LanguageList, EntriesWeightsAndLineEnds)
{
    struct Entry
    {
        std::string tag;
        double weight;
    };
    const std::pair<std::string, std::vector<Entry>> cases[] = {
        {"en-US,en;q=0.8,de;q=0.5", {{"en-US", 1}, {"en", 0.8}, {"de", 0.5}}},
        {" fr ; q = 0.3 , it\r\n", {{"fr", 0.3}, {"it", 1}}},
        {"de;level=1;q=0.7\n", {{"de", 0.7}}},
        {"en;q=abc,de;q=1.0x", {{"en", 0}, {"de", 0}}},
        {"en;q", {{"en", 1}}},
        {"", {{"", 1}}},
    };
    for (const auto& [list, expected] : cases) {
        // pos is the cursor passed in and out. After the last entry the parser sets it to -1, and
        // ASSERT_GE stops the loop if that happens before all expected entries are read.
        long pos = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_GE(pos, 0) << list;
            double weight = -1;
            EXPECT_EQ(ParseLanguageList(list, pos, weight), expected[i].tag) << list;
            EXPECT_DOUBLE_EQ(weight, expected[i].weight) << list;
        }
        EXPECT_EQ(pos, -1) << list;
        // The weight is preset to 0 so the check below proves that a call at pos -1 resets it to 1
        // and returns an empty tag.
        double weight = 0;
        EXPECT_EQ(ParseLanguageList(list, pos, weight), "");
        EXPECT_EQ(weight, 1);
    }
}

// Where the German locale this test makes is kept: built once per build tree (the first run pays
// for localedef), then only loaded.
std::filesystem::path CachedGermanLocale()
{
    const std::filesystem::path cache = std::filesystem::path(TEAL_BINARY_DIR) / "test-locales";
    const std::filesystem::path locale = cache / "de_DE.UTF-8";
    // The LC_NUMERIC file is the marker of a finished build, because a half-built locale is never
    // renamed into place.
    if (std::filesystem::exists(locale / "LC_NUMERIC")) {
        return cache;
    }
    std::filesystem::create_directories(cache);
    // Built beside it and renamed into place, so a run that stops half-way leaves nothing that looks
    // finished.
    const std::filesystem::path building = TestSupport::MakeScratchFolder("locale");
    const std::string command =
        "localedef -i de_DE -f UTF-8 " + (building / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    // localedef also answers 1 for warnings; what counts is the locale it wrote.
    (void)std::system(command.c_str());
    std::error_code ignored;
    if (std::filesystem::exists(building / "de_DE.UTF-8" / "LC_NUMERIC")) {
        // A failed rename is swallowed; the caller only learns the outcome from whether setlocale
        // then succeeds.
        std::filesystem::rename(building / "de_DE.UTF-8", locale, ignored);
    }
    std::filesystem::remove_all(building, ignored);
    return cache;
}

// Sets LC_NUMERIC to a German locale: the system's, else the one cached for these tests.
class GermanNumbers
{
public:
    // The current LC_NUMERIC name is saved before anything changes. LOCPATH is pointed at the
    // cache only when the system has no de_DE.UTF-8, so a system locale is never shadowed.
    GermanNumbers()
    {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = previous ? previous : "C";
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            active_ = true;
            return;
        }
        ::setenv("LOCPATH", CachedGermanLocale().c_str(), 1);
        usesCache_ = true;
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // LOCPATH is removed only when this object set it.
    ~GermanNumbers()
    {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        if (usesCache_) {
            ::unsetenv("LOCPATH");
        }
    }
    bool Active() const { return active_; }

private:
    std::string saved_;
    bool usesCache_ = false;
    bool active_ = false;
};

TEST_F(LanguageChoice, WeightsIgnoreADecimalCommaLocale)
{
    Touch("x.fr.xml");
    Touch("x.de.xml");
    GermanNumbers german;
    // scripts/setup installs the locale sources (package locales) that localedef needs.
    ASSERT_TRUE(german.Active()) << "no German locale could be made";
    // Under the German locale strtod stops at the '.', so "0.8" reads as 0. This proves the comma
    // locale is really active.
    ASSERT_NE(std::strtod("0.8", nullptr), 0.8); // the locale really reads a comma
    long pos = 0;
    double weight = 0;
    ParseLanguageList("en;q=0.8", pos, weight);
    EXPECT_DOUBLE_EQ(weight, 0.8);
    // With 0.6 beating 0.5, the weights must have been compared as numbers; had both read as 0,
    // the tie would keep fr.
    EXPECT_EQ(SelectLanguageXmlFile("fr;q=0.5,de;q=0.6", folder_.string(), "x"), Path("x.de.xml"));
}

// A tag is letters and digits in subtags of 1 to 8 characters joined by single hyphens.
// "x-12345678" passes while the nine-letter "abcdefghi" fails. Underscores, slashes, '%' and '*'
// are rejected.
TEST(LanguageTag, OnlyLettersDigitsAndShortSubtags)
{
    for (const char* good : {"de", "en-US", "zh-Hant-TW", "x-12345678"}) {
        EXPECT_TRUE(IsSafeLanguageTag(good)) << good;
    }
    for (const char* bad :
         {"", "-", "en-", "-en", "en--US", "../x", "en_US", "de/..", "abcdefghi", "*", "d%e"}) {
        EXPECT_FALSE(IsSafeLanguageTag(bad)) << bad;
    }
}

TEST_F(LanguageChoice, BestExistingVariantIsChosen)
{
    struct Case
    {
        std::vector<std::string> files;
        std::string list;
        std::string chosen;
    };
    // A regional tag falls back to its primary language file ("en-US" finds x.en.xml). That
    // fallback loses to any explicitly listed language that exists, even one at q=0.8. Equal
    // weights keep the earlier entry, and q=0 excludes a tag. When nothing matches, "x.xml" is
    // returned whether or not it exists. "../x.de" is skipped as unsafe, so de;q=0.1 wins.
    const Case cases[] = {
        {{"x.en-US.xml", "x.en.xml"}, "en-US,en;q=0.8", "x.en-US.xml"},
        {{"x.en.xml"}, "en-US", "x.en.xml"},
        {{"x.de.xml", "x.en.xml"}, "de-CH,en;q=0.8", "x.en.xml"},
        {{"x.fr.xml", "x.de.xml"}, "fr;q=0.5,de;q=0.5", "x.fr.xml"},
        {{"x.fr.xml", "x.de.xml"}, "fr;q=0.5,de;q=0.6", "x.de.xml"},
        {{"x.de.xml"}, "de;q=0", "x.xml"},
        {{"x.de.xml"}, "", "x.xml"},
        {{"x.de.xml"}, "de\r\n", "x.de.xml"},
        {{"x.de.xml", "x.en.xml"}, "de-AT,de-CH,it", "x.de.xml"},
        {{}, "it", "x.xml"},
        {{"x.de.xml"}, "../x.de,de;q=0.1", "x.de.xml"},
    };
    for (const auto& c : cases) {
        // The folder is emptied for each case so files from earlier cases do not affect the
        // choice.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        for (const auto& file : c.files) {
            Touch(file);
        }
        EXPECT_EQ(SelectLanguageXmlFile(c.list, folder_.string(), "x"), Path(c.chosen)) << c.list;
    }
}

// '%' characters in the folder name must come back unchanged in the returned path. With no
// matching file, the base name is returned.
TEST_F(LanguageChoice, PercentInTheFolderIsKept)
{
    std::filesystem::path odd = folder_ / "50%1%d";
    std::filesystem::create_directories(odd);
    std::ofstream(odd / "translate.de.xml") << "x";
    EXPECT_EQ(SelectLanguageXmlFile("de", odd.string(), "translate"), (odd / "translate.de.xml").string());
    EXPECT_EQ(SelectLanguageXmlFile("en", odd.string(), "translate"), (odd / "translate.xml").string());
}

TEST_F(LanguageChoice, WebHelpFolderByLanguage)
{
    std::filesystem::create_directories(folder_ / "WebHelp.de");
    // Only the folder name is returned, not a path: "WebHelp.<tag>" when that folder exists, else
    // "WebHelp".
    EXPECT_EQ(SelectWebHelpLanguage("de", folder_.string()), "WebHelp.de");
    EXPECT_EQ(SelectWebHelpLanguage("fr", folder_.string()), "WebHelp");
}
