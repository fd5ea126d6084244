// Captions, HTML escaping and character counts for the writers, position recognition, and the
// model fields of field nodes: explanations, free text, plain text values.
#include "base/text/CodePage.h"
#include "readmode/handlers/RenderingChoice.h"
#include "readmode/parser/ReadModeBuilder.h"
#include "readmode/tests/ReadModeFixture.h"
#include "readmode/tests/TestCatalogue.h"
#include "readmode/tests/TreeHelpers.h"
#include "readmode/text/Captions.h"
#include "readmode/text/CodePoints.h"
#include "readmode/text/HtmlText.h"
#include "readmode/text/LineWidths.h"
#include "readmode/text/PositionParser.h"

#include <gtest/gtest.h>

using TextConversion::SetDefaultCodePage;

namespace {

using namespace ReadModeTest;

// convertCaption(true) title-cases each word but keeps small words such as of, on and the in lower
// case inside a caption. A small word at the end or after a comma keeps its capital ("Time To",
// "Line Of, Sight"). Both modes drop a trailing full stop, and accented letters change case like
// plain ones.
TEST(ReadModeCaptions, TitleCaseKeepsSmallWordsInsideAndConsonantWordsInCapitals)
{
    struct Case
    {
        const char* in;
        const char* titled;
        const char* capitals;
    } cases[] = {
        {"LOCATION OF HQ", "Location of HQ", "LOCATION OF HQ"},
        {"TIME ON TARGET", "Time on Target", "TIME ON TARGET"},
        {"POINT OF ORIGIN.", "Point of Origin", "POINT OF ORIGIN"},
        {"TIME TO", "Time To", "TIME TO"},
        {"LINE OF, SIGHT", "Line Of, Sight", "LINE OF, SIGHT"},
        {"état-major of the army", "État-Major of the Army", "ÉTAT-MAJOR OF THE ARMY"},
        {"<B>X.", "<b>x", "<B>X"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convertCaption(c.in, true), c.titled) << c.in;
        EXPECT_EQ(convertCaption(c.in, false), c.capitals) << c.in;
    }
    // upperFirst capitalises a first letter that takes two bytes in UTF-8.
    EXPECT_EQ(upperFirst("übertrag"), "Übertrag");
}

TEST(ReadModeHtmlText, EscapesMarkupAndKeepsNonBreakingSpaces)
{
    // An existing &nbsp; stays an entity while a bare & is escaped; newlines become <br> and angle
    // brackets are escaped, so a tag inside message text is shown as text.
    EXPECT_EQ(escapeHtml("A&B"), "A&amp;B");
    EXPECT_EQ(escapeHtml("&nbsp;"), "&nbsp;");
    EXPECT_EQ(escapeHtml("a\nb"), "a<br>b");
    EXPECT_EQ(escapeHtml("<img src=x onerror=y>"), "&lt;img src=x onerror=y&gt;");
}

TEST(ReadModeCodePoints, CountAndCutInCharactersOfTheDefaultCodePage)
{
    EXPECT_EQ(codePointCount("ab\xC3\xA9\xE2\x82\xAC"), 4U); // "ab", e acute, euro sign
    // firstCodePoints cuts after whole characters: 3 keeps the two-byte é, and a count beyond the
    // length returns the text unchanged.
    EXPECT_EQ(firstCodePoints("ab\xC3\xA9\xE2\x82\xAC", 3), "ab\xC3\xA9");
    EXPECT_EQ(firstCodePoints("ab\xC3\xA9", 5), "ab\xC3\xA9");
    EXPECT_EQ(firstCodePoints("", 0), "");

    // One byte a character, though some of them look like UTF-8 continuation bytes.
    SetDefaultCodePage("windows-1252");
    const std::string pounds = "\xA3\xA3\xA3";
    const std::size_t count = codePointCount(pounds);
    const std::string cut = firstCodePoints(pounds, 2);
    // The code page is process-wide, so UTF-8 is restored before any assertion runs, with the
    // results held in count and cut.
    SetDefaultCodePage("UTF-8");
    EXPECT_EQ(count, 3U);
    EXPECT_EQ(cut, "\xA3\xA3");
}

// A diagram box's line: a two-part vowel sign is drawn as its two parts, a Hangul syllable (which
// decomposes too) whole, as wide as an ideograph; Latin letters keep their column each.
TEST(ReadModeLineWidths, TwoPartVowelSignsTakeBothPartsAndHangulSyllablesOneWideCharacter)
{
    EXPECT_EQ(sheetLineWidth("\u0B95\u0BCA"), sheetLineWidth("\u0B95\u0BC6\u0BBE")); // Tamil "ko"
    EXPECT_EQ(sheetLineWidth("\uD55C"), sheetLineWidth("\u4E2D"));
    // Seven Latin characters give 63, nine units for each character.
    EXPECT_EQ(sheetLineWidth("CTF 471"), 63U);
}

// parsePosition returns the recognised format and also stores it in the Position; only
// latitude-longitude fills in coordinates. 4530 reads as 45 + 30/60 = 45.5 and seconds add
// 30.5/3600. South and west are negative, a hyphen before the longitude is accepted, and 91
// degrees or 61 minutes give no position.
TEST(ReadModePositions, FormatsAndCoordinates)
{
    struct Case
    {
        const char* text;
        int format;
        double latitude;
        double longitude;
    } cases[] = {
        {"4530N01230E", kLatitudeLongitude, 45.5, 12.5},
        {"4530S01230W", kLatitudeLongitude, -45.5, -12.5},
        {"4530N-01230E", kLatitudeLongitude, 45.5, 12.5},
        {"453030.5N0123030E", kLatitudeLongitude, 45.508472222, 12.508333333},
        {"9130N01230E", kNoPosition, 0, 0},
        {"4561N01230E", kNoPosition, 0, 0},
        {"32XMA1234567890", kNoPosition, 0, 0},
        {"33UWP1234567890", kMgrs, 0, 0},
        {"33UAP1234567890", kNoPosition, 0, 0},
        {"32N1234567890123", kUtm, 0, 0},
        {"AJL1234567890", kPolarGrid, 0, 0},
        {"AJA1234567890", kNoPosition, 0, 0},
        {"HQ NORTH", kNoPosition, 0, 0},
    };
    for (const auto& c : cases) {
        Position p;
        EXPECT_EQ(parsePosition(c.text, p), c.format) << c.text;
        EXPECT_EQ(p.positionFormat, c.format) << c.text;
        // ASSERT ends the case before *p.latitude could be read from an empty optional.
        ASSERT_EQ(p.latitude.has_value(), c.format == kLatitudeLongitude) << c.text;
        if (p.latitude) {
            EXPECT_NEAR(*p.latitude, c.latitude, 1e-6) << c.text;
            EXPECT_NEAR(*p.longitude, c.longitude, 1e-6) << c.text;
        }
    }
}

// ChooseRenderings compares case-sensitively: lowercase opgen and an upper-case URN choose
// nothing. For OPGEN the short "app-11(c):change02" and the full change01 URN turn on task
// organisation and duty, but the full change02 URN does not.
TEST(ReadModeSpecialHandlers, ChosenByExactIdentifierAndUrn)
{
    struct Case
    {
        const char* id;
        const char* urn;
        bool comPlan, taskOrg, emcon;
    } cases[] = {
        {"OPGEN", "app-11(c):change02", false, true, false},
        {"OPGEN", "urn:int:nato:mtf:app-11(c):change02", false, false, false},
        {"OPGEN", "urn:int:nato:mtf:app-11(c):change01", false, true, false},
        {"OPTASK EW", "urn:mtf:mil:6040b:B.1.01.11", false, false, false},
        {"OPTASK EW", "urn:int:nato:mtf:app-11(c):original", false, false, true},
        {"OPTASK COMMS", "urn:int:nato:mtf:app-11(c):change01", true, false, false},
        {"OPTASK COMMS", "URN:INT:NATO:MTF:APP-11(C):CHANGE01", false, false, false},
        {"opgen", "urn:nato:mtf:app-11(d):1", false, false, false},
    };
    for (const auto& c : cases) {
        RenderingChoice choice = ChooseRenderings(c.id, c.urn);
        EXPECT_EQ(choice.comPlan, c.comPlan) << c.id << " " << c.urn;
        EXPECT_EQ(choice.taskOrgAndDuty, c.taskOrg) << c.id << " " << c.urn;
        EXPECT_EQ(choice.emcon, c.emcon) << c.id << " " << c.urn;
    }
}

class ReadModeFieldTexts : public CatalogueFixture
{
};

// ShowItems 0 shows the code, 1 the code with its explanation, 2 the explanation alone and 5 the
// code again; BRAVO and ZULU show bare even at 1.
TEST_F(ReadModeFieldTexts, CodedValuesFollowShowItems)
{
    auto document = Rmtest();
    struct Case
    {
        int showItems;
        const char* value;
        const char* shown;
    } cases[] = {{0, "ALPHA", "ALPHA"},          {1, "ALPHA", "ALPHA : FIRST CATEGORY"},
                 {2, "ALPHA", "FIRST CATEGORY"}, {5, "ALPHA", "ALPHA"},
                 {1, "BRAVO", "BRAVO"},          {1, "ZULU", "ZULU"}};
    for (const auto& c : cases) {
        ReadModeOptions options = DefaultOptions();
        options.ShowItems = c.showItems;
        // A new builder is made for each case because the options are given at construction.
        ReadModeBuilder builder(*document, options);
        MtfNodeList tree = Tree({Set(kPoint, {"HQ", c.value})});
        // firstChild is the HQ location field; its next sibling holds the category value under
        // test.
        std::unique_ptr<Field> field = builder.buildField(tree->firstChild->next);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->value, c.shown) << c.showItems << " " << c.value;
        EXPECT_EQ(field->label, "Category");
    }
}

TEST_F(ReadModeFieldTexts, MessageTextStaysPlainInTheModel)
{
    auto document = Rmtest();
    // Markup characters, quotes, an ampersand and non-ASCII letters, all of which must reach the
    // model unchanged.
    const char* const value = "<b>\"Größe\" & 'Maß'</b>";
    MtfNodeList tree =
        Tree({Set(kPoint, {value}), Set(kClosingText, {"CLOSING", "a < b && c > d\nnext line"})});
    std::vector<std::string> outline = ParseOutline(*document, tree.get());
    // outline[0] is the title and [1] the band, so [2] is the first field; [3] closes section 1
    // and [4] opens Closing, which makes [5] its free text.
    EXPECT_EQ(outline[2], std::string("  Location of HQ=") + value);
    EXPECT_EQ(outline[5], "  Wide /Free Text=a < b && c > d\nnext line");
}

TEST_F(ReadModeFieldTexts, FreeTextSetsHaveNoLabelExceptRemarksOfOtherGold)
{
    auto adatp3 = Rmtest();
    ReadModeOptions options = DefaultOptions();
    ReadModeBuilder builder(*adatp3, options);
    MtfNodeList text = Tree({Set(kClosingText, {"CLOSING", "Body"}), Set(kRmks, {"Remark"})});
    // The first field of a general text set, its indicator such as CLOSING, builds no field at
    // all.
    EXPECT_FALSE(builder.buildField(text->firstChild)) << "a general text's indicator is no field";
    std::unique_ptr<Field> body = builder.buildField(text->firstChild->next);
    // The text body is a WideField with an empty label; "Free Text" goes to positionLabel instead.
    ASSERT_TRUE(dynamic_cast<WideField*>(body.get()));
    EXPECT_EQ(body->label, "");
    EXPECT_EQ(body->positionLabel, "Free Text");
    EXPECT_EQ(builder.buildField(text->next->firstChild)->label, "");

    auto othgold = Othgold();
    ReadModeBuilder otherBuilder(*othgold, options);
    EXPECT_EQ(otherBuilder.message().msgName, "Other gold message") << "a mixed-case title is kept";
    MtfNodeList remarks = Tree({Set(kOthgoldRemarks, {"Remark"})});
    std::unique_ptr<Field> remark = otherBuilder.buildField(remarks->firstChild);
    ASSERT_TRUE(remark);
    // Unlike the RMKS set above, the remarks set of this catalogue keeps a label.
    EXPECT_EQ(remark->label, "Remark Text");
}

class ReadModePrintOptions : public ::testing::Test
{
};

TEST_F(ReadModePrintOptions, DefaultsWithoutConfigurationAndDutyColumnLimit)
{
    ReadModeOptions options;
    // Fill without a configuration gives the defaults checked here, including a table limit of
    // nine columns.
    options.Fill();
    EXPECT_TRUE(options.ConvertCaptions);
    EXPECT_TRUE(options.SetNames);
    EXPECT_EQ(options.ShowItems, 1);
    EXPECT_EQ(options.maxColTbl, 9);
    EXPECT_FALSE(options.includePositionFieldMarkers);
    // The duty matrix takes 19 unit columns when only codes are shown, and 13 for each other
    // ShowItems value tested.
    for (auto [showItems, limit] : {std::pair{0, 19}, {1, 13}, {2, 13}, {5, 13}}) {
        options.ShowItems = showItems;
        EXPECT_EQ(options.maxColDut(), limit) << showItems;
    }
}

} // namespace
