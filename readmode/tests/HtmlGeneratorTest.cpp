// The print pages of hand-built models: the three documents and their fragments, sections and
// fields, the column chunks and row pages of wide and long matrices, row colours, and the
// task-organisation script with hostile texts; the JS string escaper; and the pages of the OPGEN
// sample through the parser.
#include "readmode/html/HtmlGenerator.h"

#include "readmode/model/ComPlan.h"
#include "readmode/model/DutyTable.h"
#include "readmode/model/EmconTable.h"
#include "readmode/tests/ReadModeFixture.h"
#include "readmode/text/HtmlText.h"
#include "readmode/text/ScriptText.h"
#include "readmode/text/TextMarks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace TealProxy::ReadMode;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search resumes after the end of each match, so overlapping matches are not counted: for
    // "aaaa" and "aa" it finds positions 0 and 2 and returns 2.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The pieces of the page that follow each "<table class=", one per printed table (the title band's
// table has no class).
std::vector<std::string> Tables(const std::string& page)
{
    // Only tables printed with a class attribute start a piece, so the title band's table is
    // skipped. A page with no such table gives an empty vector.
    constexpr const char* kStart = "<table class=";
    std::vector<std::string> tables;
    // Each piece runs from one table start to the next, and the last one to the end of the page.
    // Anything printed after a table, such as a "Table continued:" line, belongs to the piece
    // before it. Searching from at + 1 keeps the current match from being found again.
    for (std::size_t at = page.find(kStart); at != std::string::npos;) {
        const std::size_t next = page.find(kStart, at + 1);
        tables.push_back(page.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return tables;
}

// Shorthand for building the numbered header and row labels.
std::string Num(std::size_t n)
{
    return std::to_string(n);
}

// The pages of the message (an empty one when none is given) with one section "3" holding the
// contents.
PrintPages Print(std::vector<std::unique_ptr<Node>> contents, int showItems = 1, bool rtl = false,
                 Message* given = nullptr)
{
    // This local message is used only when no message is given. It lives until the pages have been
    // taken, which happens before the function returns.
    Message empty;
    Message& message = given ? *given : empty;
    auto section = std::make_unique<Section>("Heading", "SET1", "SET");
    section->number = "3";
    section->level = 1;
    section->contents = std::move(contents);
    // The section is appended after any children the given message already holds. A caller's own
    // sections therefore come first, and section "3. Heading" follows them.
    message.children.push_back(std::move(section));
    ReadModeOptions options;
    // ShowItems is passed on as given. The duty-matrix cases use 0 and 1 to switch the explanation
    // column, which changes how their columns are chunked.
    options.ShowItems = showItems;
    HtmlGenerator generator(options, rtl);
    message.accept(generator);
    return generator.TakePages();
}

// Wraps one node in a vector, because an initializer list cannot move unique_ptr elements into a
// vector.
template <typename T>
std::vector<std::unique_ptr<Node>> One(std::unique_ptr<T> node)
{
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.push_back(std::move(node));
    return nodes;
}

// Headers are H0, H1, and so on, which lets the chunk test count plain header cells by the prefix
// "<th>H". Every cell holds "v", so the content is the same whatever the size.
std::unique_ptr<Table> PlainTable(std::size_t columns, std::size_t rows)
{
    auto table = std::make_unique<Table>();
    for (std::size_t c = 0; c < columns; ++c) {
        table->header.push_back("H" + Num(c));
    }
    for (std::size_t r = 0; r < rows; ++r) {
        TableRow row;
        for (std::size_t c = 0; c < columns; ++c) {
            row.emplace_back("v");
        }
        table->rows.push_back(std::move(row));
    }
    return table;
}

// The first header is empty and the others are U1, U2, and so on. Each row starts with D1, D2, and
// so on, then has "X" in odd columns and an empty mark in even ones. For example, Duty(3, 2) gives
// rows {"D1","X",""} and {"D2","X",""}.
std::unique_ptr<DutyTable> Duty(std::size_t columns, std::size_t rows)
{
    auto table = std::make_unique<DutyTable>();
    for (std::size_t c = 0; c < columns; ++c) {
        table->header.push_back(c == 0 ? "" : "U" + Num(c));
    }
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<std::string> row{"D" + Num(r + 1)};
        for (std::size_t c = 1; c < columns; ++c) {
            row.push_back(c % 2 ? "X" : "");
        }
        table->rows.push_back(row);
    }
    return table;
}

// One message exercises escaping in every place of the page: the name, the class, a section title,
// a field label, and a value with a line break. It also has a segment holding a keep-together
// subsection.
TEST(ReadModeHtml, DocumentsFragmentsSectionsAndFieldsWithTextsEscaped)
{
    Message message;
    message.msgName = "Op <General>";
    message.clas = "NATO & SECRET";
    message.left = "EX";
    message.right = "CTF";
    auto section = std::make_unique<Section>("Set & co", "SET1", "SET");
    section->number = "1";
    section->level = 1;
    section->contents.push_back(std::make_unique<Field>("Label<", "a\nb"));
    section->contents.push_back(std::make_unique<WideField>("", "free"));
    auto segment = std::make_unique<Section>("Block", "SEG2", "SEG");
    segment->number = "2";
    segment->level = 1;
    auto inner = std::make_unique<Section>("Inner", "SET3", "SET");
    inner->number = "2.1";
    inner->level = 2;
    inner->keepTogether = true;
    segment->children.push_back(std::move(inner));
    message.children.push_back(std::move(section));
    message.children.push_back(std::move(segment));

    // Default options and a left-to-right page; the three documents come from a single TakePages
    // call.
    ReadModeOptions options;
    HtmlGenerator generator(options, false);
    message.accept(generator);
    const PrintPages pages = generator.TakePages();

    // The label "Label<" is escaped and gets a colon, and the newline in "a\nb" becomes <br>. The
    // titled field sits in a keep block together with the section title, while the wide field
    // follows outside it. An empty centre text prints as &nbsp;.
    EXPECT_EQ(
        pages.page,
        "<!DOCTYPE HTML><html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" type=\"text/css\" "
        "href=\"zul.mini.pdf.css\"><script type=\"text/javascript\" src=\"JSTreeGraph.js\"></script></head>"
        "<body class=\"zul-pdf \"><div class=\"zul-pdf-header\"><div class=\"zul-RM-header2\">Op "
        "&lt;General&gt;</div><div class=\"zul-RM-header3\"><div class=\"zul-RM-header3table\"><table><tr>"
        "<td class=\"zul-RM-header3-left\">EX</td><td class=\"zul-RM-header3-center\">"
        "&nbsp;</td><td class=\"zul-RM-header3-right\">CTF</td></tr></table></div></div>"
        "</div><div class='zul-pdf-body'>"
        "<div class='zul-RM-section'><div class='zul-RM-body'><div class='zul-pdf-keep'>"
        "<div class='zul-RM-title-lv1'>1. Set &amp; co</div>"
        "<div class='zul-RM-field'><div class='zul-RM-label'>Label&lt;:</div>"
        "<div class='zul-RM-value'>a<br>b</div></div></div><div class='zul-pdf-free-text-field'>"
        "<div class='zul-RM-value'>free</div></div></div></div>"
        "<div class='zul-RM-segment'><div class='zul-RM-section' style='page-break-inside: avoid'>"
        "<div class='zul-RM-body'><div class='zul-RM-title-lv1'>2. Block</div><div "
        "class='zul-RM-title-lv2'>2.1. "
        "Inner</div></div></div></div>"
        "</div></body></html>");
    // The header body holds only the class text. The main page's own title band does not repeat
    // it.
    EXPECT_EQ(pages.headerBody, "<div class=\"zul-pdf-header\"><div class=\"zul-RM-header-class\">NATO &amp; "
                                "SECRET</div>&nbsp;</div>");
    // The footer repeats the class and leaves two empty spans, page and topage. The footer
    // document runs subst() on load for them.
    EXPECT_EQ(pages.footerBody, "<div class=\"zul-RM-footer\"><hr>NATO &amp; SECRET<div "
                                "class=\"zul-RM-footer-pagenumber\"><span class='page'></span>/<span "
                                "class='topage'></span></div></div>");
    // The header and footer documents are full pages whose bodies are exactly the fragments
    // checked above, with the same body class as the main page.
    EXPECT_THAT(pages.header, HasSubstr("<body class=\"zul-pdf \">" + pages.headerBody + "</body></html>"));
    EXPECT_THAT(pages.footer, HasSubstr("<body class=\"zul-pdf \" onload=\"subst()\">" + pages.footerBody +
                                        "</body></html>"));
    EXPECT_THAT(pages.footer, HasSubstr("function subst()"));
    EXPECT_EQ(pages.bodyClass, "zul-pdf ");
}

TEST(ReadModeHtml, RightToLeftWordsWithSignsAreWrittenPieceByPiece)
{
    // Each piece in the direction of its level, the pieces from left to right as they are shown; a
    // word of one kind and one level stays one block. A word that runs out of an embedding which goes on
    // beyond it is cut there, each part in its own embedding. Each piece of right-to-left letters has its
    // mark.
    const struct
    {
        const char* what;
        std::string value;
        const char* direction;
        std::string html;
    } cases[] = {
        {"digits after the letters",
         "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xAF\xD8\xAF"
         "12 \xD8\xAA",
         "rtl",
         "<span class='zul-pdf-word' dir='ltr'><span class='zul-pdf-piece' dir='ltr'>12</span>"
         "<span class='zul-pdf-piece' dir='rtl'><span style='color:#010001'>"
         "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xAF\xD8\xAF</span></span></span> "
         "<span class='zul-pdf-word'><span style='color:#010002'>\xD8\xAA</span></span>"},
        {"a full stop and a bracket", "\xD7\x90. (3.5 \xD7\x91", "rtl",
         "<span class='zul-pdf-word' dir='ltr'><span class='zul-pdf-piece' dir='rtl'>.</span>"
         "<span class='zul-pdf-piece' dir='rtl'><span style='color:#010001'>\xD7\x90</span></span></span> "
         "<span class='zul-pdf-word' dir='ltr'><span class='zul-pdf-piece' dir='ltr'>3.5</span>"
         "<span class='zul-pdf-piece' dir='rtl'>(</span></span> "
         "<span class='zul-pdf-word'><span style='color:#010002'>\xD7\x91</span></span>"},
        {"a full stop after right-to-left words in a left-to-right line", "A \xD7\x90 \xD7\x91. C", "ltr",
         "<span class='zul-pdf-word'>A</span> <span class='zul-pdf-run' dir='rtl'><span "
         "class='zul-pdf-word'><span style='color:#010001'>\xD7\x90</span></span> "
         "<span class='zul-pdf-word'><span style='color:#010002'>\xD7\x91</span></span></span>"
         "<span class='zul-pdf-word'>.</span> <span class='zul-pdf-word'>C</span>"},
        {"a left-to-right word joined to the first right-to-left one", "X-\xD7\x90 \xD7\x91.", "ltr",
         "<span class='zul-pdf-word'>X-</span><span class='zul-pdf-run' dir='rtl'><span "
         "class='zul-pdf-word'><span style='color:#010001'>\xD7\x90</span></span> "
         "<span class='zul-pdf-word'><span style='color:#010002'>\xD7\x91</span></span></span>"
         "<span class='zul-pdf-word'>.</span>"},
        // A grouped number keeps its hyphens at its digits' level, its full stop the sentence's; the
        // converter would take the span before a hyphen for a neutral, so the word is set piece by piece.
        {"a grouped number and a full stop after Arabic letters", "\xD8\xAA 2026-03-18.", "rtl",
         "<span class='zul-pdf-word'><span style='color:#010001'>\xD8\xAA</span></span> "
         "<span class='zul-pdf-word' dir='ltr'><span class='zul-pdf-piece' dir='rtl'>.</span>"
         "<span class='zul-pdf-piece' dir='ltr'>2026<wbr><span class='zul-pdf-hyphen'>-0</span>3<wbr>"
         "<span class='zul-pdf-hyphen'>-1</span>8</span></span>"},
        {"a grouped number in brackets after Hebrew letters", "\xD7\x90 (555-0147)", "rtl",
         "<span class='zul-pdf-word'><span style='color:#010001'>\xD7\x90</span></span> "
         "<span class='zul-pdf-word' dir='ltr'><span class='zul-pdf-piece' dir='rtl'>)</span>"
         "<span class='zul-pdf-piece' dir='ltr'>555<wbr><span class='zul-pdf-hyphen'>-0</span>147</span>"
         "<span class='zul-pdf-piece' dir='rtl'>(</span></span>"},
        // A path keeps the separators at its ends; a full stop after it is the sentence's.
        {"a path between two separators", "\xD8\xAA \\\\hq\\ops\\ \xD8\xAB", "rtl",
         "<span class='zul-pdf-word'><span style='color:#010001'>\xD8\xAA</span></span> "
         "<span class='zul-pdf-word' dir='ltr'>\\\\hq\\ops\\</span> "
         "<span class='zul-pdf-word'><span style='color:#010002'>\xD8\xAB</span></span>"},
        {"a path ending in its separator before a full stop", "\xD8\xAA C:\\LOGS\\.", "rtl",
         "<span class='zul-pdf-word'><span style='color:#010001'>\xD8\xAA</span></span> "
         "<span class='zul-pdf-word' dir='ltr'><span class='zul-pdf-piece' dir='rtl'>.</span>"
         "<span class='zul-pdf-piece' dir='ltr'>C:\\LOGS\\</span></span>"},
        // A separator next to right-to-left letters is no path's: it stays where the algorithm puts it.
        {"a separator before a Hebrew word in a left-to-right line", "A /\xD7\x90 B", "ltr",
         "<span class='zul-pdf-word'>A</span> <span class='zul-pdf-word' dir='ltr'><span "
         "class='zul-pdf-piece' "
         "dir='ltr'>/</span><span class='zul-pdf-piece' dir='rtl'><span style='color:#010001'>\xD7\x90</span>"
         "</span></span> <span class='zul-pdf-word'>B</span>"},
        {"a path beginning with its separator", "\xD8\xAA /srv/joc \xD8\xAB", "rtl",
         "<span class='zul-pdf-word'><span style='color:#010001'>\xD8\xAA</span></span> "
         "<span class='zul-pdf-word' dir='ltr'>/srv/joc</span> "
         "<span class='zul-pdf-word'><span style='color:#010002'>\xD8\xAB</span></span>"},
    };
    // Each value is printed as a titled field through Print, with an empty message. The check pins
    // both the value's dir attribute, which follows the line's direction, and the exact pieces.
    // Mark colours count up from #010001 in the order the right-to-left words appear.
    for (const auto& c : cases) {
        const std::string page = Print(One(std::make_unique<Field>("L", c.value))).page;
        EXPECT_THAT(page, HasSubstr("<div class='zul-RM-value' dir='" + std::string(c.direction) + "'>" +
                                    c.html + "</div>"))
            << c.what;
    }
}

// Mark numbers run on across the fields of one page: the titled field takes marks 1 to 3 and the
// wide field continues with 4 and 5.
TEST(ReadModeHtml, WordsTheTextLayerWouldMisnameAreMarked)
{
    // Devanagari, an ideograph, a character past the first plane and an Arabic word get a mark each;
    // Latin words do not.
    const std::string value = "AB \xE0\xA4\xAE\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA4\xA8 \xE6\x88\xB7 "
                              "\xF0\x9F\x9A\xA2 CD";
    std::vector<std::unique_ptr<Node>> contents;
    contents.push_back(std::make_unique<Field>("L", value));
    contents.push_back(std::make_unique<WideField>("", "\xD8\xA7 \xE6\x88\xB7"));
    const PrintPages pages = Print(std::move(contents));
    EXPECT_THAT(pages.page, HasSubstr("<div class='zul-RM-value'>AB <span style='color:#010001'>\xE0\xA4\xAE"
                                      "\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA4\xA8</span> <span "
                                      "style='color:#010002'>\xE6\x88\xB7</span> <span "
                                      "style='color:#010003'>\xF0\x9F\x9A\xA2</span> CD</div>"));
    EXPECT_THAT(
        pages.page,
        HasSubstr("<span class='zul-pdf-word'><span style='color:#010004'>\xD8\xA7</span></span> "
                  "<span class='zul-pdf-word' dir='ltr'><span style='color:#010005'>\xE6\x88\xB7</span>"));
    // ownTexts lists the marked words in mark order, so its fifth entry matches colour #010005.
    // The ideograph appears twice because each occurrence gets its own mark.
    EXPECT_EQ(pages.ownTexts,
              (std::vector<OwnText>{
                  {u"\u092E\u093F\u0932\u0928"}, {u"\u6237"}, {u"\U0001F6A2"}, {u"\u0627"}, {u"\u6237"}}));
    // The mark colours read back as their numbers. Parts 1, 0, 4, as in #010004, give mark 4,
    // while a colour whose first part is 0 gives no mark (0).
    EXPECT_EQ(MarkOfColour(1, 0, 4), 4U);
    EXPECT_EQ(MarkOfColour(0, 0, 4), 0U);
}

TEST(ReadModeHtml, CombiningMarksJoinersAndCharactersNoFontHasAreMarked)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::string html;
        std::vector<OwnText> ownTexts;
    };
    const Case cases[] = {
        {"a vowelled Arabic word: last character first, which readers reverse, "
         "after a right-to-left mark as it ends in a vowel",
         "مُحَمَّدٌ",
         "<span style='color:#010001'>مُحَمَّدٌ</span>",
         {{u"\u200F\u064C\u062F\u0651\u064E\u0645\u064E\u062D\u064F\u0645"}}},
        {"a Persian word with a non-joiner",
         "می‌شود",
         "<span style='color:#010001'>می‌شود</span>",
         {{u"\u062F\u0648\u0634\u200C\u06CC\u0645"}}},
        {"a pointed Hebrew word ending in a letter",
         "כֹּהֵן",
         "<span style='color:#010001'>כֹּהֵן</span>",
         {{u"\u05DF\u05B5\u05D4\u05BC\u05B9\u05DB"}}},
        {"a Latin word with a combining mark",
         "CAFE\u0301 OK",
         "<span style='color:#010001'>CAFE\u0301</span> OK",
         {{u"CAFE\u0301"}}},
        {"a character no font has is drawn as the replacement character",
         "A \U0002FFFD B",
         "A <span style='color:#010001'>\uFFFD</span> B",
         {{u"\U0002FFFD"}}},
        {"a stretch of both directions keeps the converter's text for its vowel", "ABعَ", "ABعَ", {}},
        {"an Arabic word without vowels: last letter first, as its letters are drawn joined (lam-alef as "
         "one glyph)",
         "سلام",
         "<span style='color:#010001'>سلام</span>",
         {{u"\u0645\u0627\u0644\u0633"}}},
        {"an unpointed Hebrew word: last letter first, as a reader that does not reorder copies it so",
         "שלום",
         "<span style='color:#010001'>שלום</span>",
         {{u"\u05DD\u05D5\u05DC\u05E9"}}},
        {"a stretch of both directions keeps the converter's text for its letters",
         "AB\u05D0",
         "AB\u05D0",
         {}},
        {"a combining mark with no letter before it is drawn on a no-break space",
         "X \u0308",
         "X <span style='color:#010001'>\u00A0\u0308</span>",
         {{u"\u0308"}}},
        {"a letter draws its first eight marks and keeps them all in its text",
         "A\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030A\u030B\u030C",
         "<span style='color:#010001'>A\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030A</span>",
         {{u"A\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030A\u030B\u030C"}}},
    };
    // A fresh TextMarks for each case restarts numbering at #010001. Take then returns only that
    // case's texts, and an empty list means nothing in the text was marked.
    for (const Case& c : cases) {
        TextMarks marks;
        EXPECT_EQ(marks.Marked(c.text, escapeHtml), c.html) << c.what;
        EXPECT_EQ(marks.Take(), c.ownTexts) << c.what;
    }
}

TEST(ReadModeHtml, ARightToLeftWordJoinedBySignsIsMarkedOnceAroundItsPieces)
{
    // The pieces of "מגה-הרץ" (letters, the hyphen, letters) stand in blocks of their own, inside
    // one mark whose text is the whole word; a word without signs has its own.
    TextMarks marks;
    // Here the text goes through sheetHtml with a marking function that carries kWhiteInk. Every
    // OwnText taken afterwards keeps that ink.
    const std::string html = sheetHtml("\u05E9\u05DC\u05D5\u05DD \u05DE\u05D2\u05D4-\u05D4\u05E8\u05E5",
                                       marks.Marking(escapeSheetHtml, kWhiteInk));
    EXPECT_THAT(html, HasSubstr("<span class='zul-pdf-word' dir='ltr'><span style='color:#010002'><span "
                                "class='zul-pdf-piece' dir='rtl'>\u05D4\u05E8\u05E5</span>"));
    // The first word's text is its letters last first. The second word's text is the whole joined
    // word reversed, hyphen included, as one entry rather than one per piece.
    EXPECT_EQ(marks.Take(), (std::vector<OwnText>{{u"\u05DD\u05D5\u05DC\u05E9", kWhiteInk},
                                                  {u"\u05E5\u05E8\u05D4-\u05D4\u05D2\u05DE", kWhiteInk}}));
}

TEST(ReadModeHtml, ALongFreeTextKeepsOnlyItsFirstLinesWithTheTitle)
{
    // 66 lines joined by newlines, with none after the last, make a free text long enough to be
    // split.
    std::string text;
    for (int line = 1; line <= 66; ++line) {
        text += "LINE " + std::to_string(line) + (line < 66 ? "\n" : "");
    }
    const std::string page = Print(One(std::make_unique<WideField>("", text))).page;
    EXPECT_THAT(page, HasSubstr("<div class='zul-pdf-keep'><div class='zul-RM-title-lv1'>3. Heading</div>"
                                "<div class='zul-pdf-free-text-field'><div class='zul-RM-value "
                                "zul-pdf-value-head'>LINE 1<br>LINE 2<br>LINE 3</div></div></div>"
                                "<div class='zul-pdf-free-text-field zul-pdf-value-rest'><div "
                                "class='zul-RM-value zul-pdf-value-tail'>LINE 4<br>"));
    // A short one stays whole with its title.
    const std::string shortPage = Print(One(std::make_unique<WideField>("", "ONE\nTWO"))).page;
    // Two lines stay in one plain value inside the keep block, with no head, tail or rest classes.
    EXPECT_THAT(shortPage, HasSubstr("<div class='zul-RM-value'>ONE<br>TWO</div></div></div>"));
    EXPECT_THAT(shortPage, Not(HasSubstr("zul-pdf-value-rest")));
}

TEST(ReadModeHtml, DirectionAndEmptyHeaderTexts)
{
    struct Case
    {
        const char* name;
        bool rtl;
        const char* clas;
        const char* cat;
        const char* centre;
        const char* body;
        const char* headerPart;
        const char* centreCell;
        const char* footerPart;
    } cases[] = {
        {"left to right, all empty", false, "", "", "", "<body class=\"zul-pdf \"",
         "header-class\">&nbsp;</div>&nbsp;</div>", "center\">&nbsp;</td>",
         "<hr><div class=\"zul-RM-footer-pagenumber\">"},
        {"right to left, all given", true, "C", "K", "M", "<body class=\"zul-pdf zul-pdf-rtl\"",
         "header-class\">C</div><div class=\"zul-RM-header-cat\">K</div></div>", "center\">M</td>",
         "<hr>C<div class=\"zul-RM-footer-pagenumber\">"},
    };
    // Each case sets only the class, category and centre texts. Print is called with no contents,
    // so the page has just the empty section "3".
    for (const auto& c : cases) {
        Message message;
        message.clas = c.clas;
        message.cat = c.cat;
        message.centre = c.centre;
        const PrintPages pages = Print({}, 1, c.rtl, &message);
        // The direction class appears on the body of all three documents, not only the main page.
        // A right-to-left page adds zul-pdf-rtl to the body class.
        for (const std::string* document : {&pages.header, &pages.page, &pages.footer}) {
            EXPECT_THAT(*document, HasSubstr(c.body)) << c.name;
        }
        // An empty class prints &nbsp; and no category div follows it, while a given category gets
        // its own div. In the footer an empty class leaves <hr> directly before the page number.
        EXPECT_THAT(pages.header, HasSubstr(c.headerPart)) << c.name;
        EXPECT_THAT(pages.page, HasSubstr(c.centreCell)) << c.name;
        EXPECT_THAT(pages.footer, HasSubstr(c.footerPart)) << c.name;
    }
}

TEST(ReadModeHtml, WideMatricesSplitIntoEvenColumnChunks)
{
    struct Case
    {
        const char* name;
        // The node is moved into the page inside the loop, which is why the cases array is not
        // const.
        std::unique_ptr<Node> node;
        std::vector<std::size_t> headersPerTable; // header cells of each printed table
        std::size_t blankDutyHeaders;
        int showItems;
        bool rowNumbers;
    };
    // 9 columns fit one table, but 10 are split into two even chunks of 5. Splitting a table also
    // adds row numbers to every chunk. A duty matrix of 20 splits into 10 and 10, or of 27 into 9,
    // 9 and 9. Without explanations, 19 columns stay whole.
    Case cases[] = {
        {"a table of 9 columns", PlainTable(9, 2), {9}, 0, 1, false},
        {"a table of 10 columns", PlainTable(10, 2), {5, 5}, 0, 1, true},
        {"a duty matrix of 20 columns with explanations", Duty(20, 2), {10, 10}, 1, 1, true},
        {"a duty matrix of 19 columns without explanations", Duty(19, 2), {19}, 0, 0, false},
        {"a duty matrix of 20 columns without explanations", Duty(20, 2), {10, 10}, 1, 0, true},
        {"a duty matrix of 27 columns with explanations", Duty(27, 2), {9, 9, 9}, 2, 1, true},
    };
    for (auto& c : cases) {
        std::vector<std::unique_ptr<Node>> contents;
        contents.push_back(std::move(c.node));
        const std::string page = Print(std::move(contents), c.showItems).page;
        const auto tables = Tables(page);
        std::vector<std::size_t> headers;
        headers.reserve(tables.size());
        for (const auto& table : tables) {
            // Plain headers are counted by their H prefix, and duty headers by their rotated
            // spans. The sum is the number of heading cells in each printed table.
            headers.push_back(Count(table, "<th>H") + Count(table, "rotate-header-span' "));
        }
        EXPECT_THAT(headers, ElementsAreArray(c.headersPerTable)) << c.name;
        // Every table after the first is preceded by a continuation line, so there is one fewer
        // line than tables.
        EXPECT_EQ(Count(page, "<div class='zul-RM-continue'>Table continued:</div>"), tables.size() - 1)
            << c.name;
        // Each case has 2 rows, and when row numbers are printed every chunk repeats them. A split
        // into two tables therefore gives 4 row-number cells.
        EXPECT_EQ(Count(page, "<td class='zul-RM-rowid'>"), c.rowNumbers ? 2 * tables.size() : 0) << c.name;
        // In the shown cases, the blank duty heading cells number one fewer than the tables: 1 for
        // two chunks and 2 for three.
        EXPECT_EQ(Count(page, "<th> </th>"), c.blankDutyHeaders) << c.name;
    }
}

TEST(ReadModeHtml, LongDutyMatrixIsPrintedInTablesOf40Rows)
{
    // 85 rows with 3 columns are cut into pieces of at most 40 rows: 40, 40 and 5.
    const std::string page = Print(One(Duty(3, 85))).page;
    const auto tables = Tables(page);
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(Count(tables[0], "<tr class="), 40u);
    EXPECT_EQ(Count(tables[1], "<tr class="), 40u);
    EXPECT_EQ(Count(tables[2], "<tr class="), 5u);
    // The second table starts at row D41, the first row after the 40 of the first piece, and
    // repeats the duty header column's classes.
    EXPECT_THAT(tables[1], HasSubstr("<tbody><tr class='zul-RM-odd'><td class='zul-pdf-duty-header-column "
                                     "zul-pdf-duty-header-with-explanation'>D41</td>"));
    // Empty marks keep the cell's height without a semicolon.
    EXPECT_THAT(tables[0], HasSubstr("zul-RM-duty-cell'>X</td><td class='zul-pdf-table-cell "
                                     "zul-RM-duty-cell'>&nbsp</td>"));
}

TEST(ReadModeHtml, PlainTableCellsRowColoursAndNotes)
{
    // Three rows: the first has a cell spanning two rows, the second starts with the covered place
    // of that span, and the third is a plain row. The extra third cell of each row is the note
    // index.
    auto table = std::make_unique<Table>();
    table->header = {"A", "B"};
    TableRow first{TableCell::Spanning("a-b-c", 2), TableCell("x<y"), TableCell("1-)")};
    TableRow covered{TableCell::Covered(), TableCell("z"), TableCell("")};
    TableRow next{TableCell("n"), TableCell("m")};
    table->rows.push_back(std::move(first));
    table->rows.push_back(std::move(covered));
    table->rows.push_back(std::move(next));
    table->notes.push_back({"1-)", "note\ntext"});

    // The covered cell prints nothing, so the second row has only z and its index cell. The
    // spanning cell prints rowspan="2". Rows tied by the span share the odd colour, and the third
    // row turns even. The note joins its index and text and turns the newline into <br>.
    const std::string page = Print(One(std::move(table))).page;
    EXPECT_THAT(
        page,
        HasSubstr(
            "<div class='zul-RM-body zul-pdf-table zul-pdf-nopagebreak'><div class='zul-RM-title-lv1'>3. "
            "Heading</div><table class='zul-pdf-nopagebreak'><colgroup><col style='width:62%'><col "
            "style='width:37%'></colgroup><thead><tr>"
            "<th>A</th><th>B</th><th class='zul-RM-ampn-index-column-th'>&nbsp;</tr></thead><tbody>"
            "<tr class='zul-RM-odd'><td rowspan=\"2\">a<wbr><span class='zul-pdf-hyphen'>-b</span><wbr>"
            "<span class='zul-pdf-hyphen'>-c</span></td><td>x&lt;y</td>"
            "<td class='zul-RM-ampn-index-column-th'>1-)</td></tr>"
            "<tr class='zul-RM-odd'><td>z</td><td class='zul-RM-ampn-index-column-th'></td></tr>"
            "<tr class='zul-RM-even'><td>n</td><td>m</td><td class='zul-RM-ampn-index-column-th'>"
            "</td></tr></tbody></table></div>"
            "<div class='zul-RM-footnote-amplification'>1-) note<br>text</div>"));
    // A small table without spanning cells prints an empty table class.
    EXPECT_THAT(Print(One(PlainTable(2, 5))).page, HasSubstr("<table class=''>"));
}

// What keeps a printed table readable on its sheets: each piece of a long table in a block the
// converter keeps on one sheet, with its own heading row (the first with the section's title), never
// inside the rows of one set unless the set is taller than a sheet; break opportunities in long values;
// rotated headings in cells tall enough for them.
TEST(ReadModeHtml, LongTablesValuesAndHeadingsStayOnTheSheet)
{
    // The first column's spanning cell covers rows 0 to 59 of 100, so its set is taller than a
    // piece. The filled rows also make the table longer than one sheet.
    auto table = PlainTable(2, 100);
    table->rows[0][0] = TableCell::Spanning("block", 60);
    for (std::size_t r = 1; r < 60; ++r) {
        table->rows[r][0] = TableCell::Covered();
    }
    // The long value is 40 letters, two two-byte characters and 30 letters, 72 characters in all.
    const std::string longValue = std::string(40, 'W') + "\xC3\xA9\xC3\xA9" + std::string(30, 'W');
    table->rows[70][1].value = longValue;
    const std::string page = Print(One(std::move(table))).page;
    const auto tables = Tables(page);
    // Every piece is wrapped in its own no-page-break block and repeats the heading row H0, H1, so
    // each of the three counts equals the number of tables.
    ASSERT_GE(tables.size(), 3U);
    EXPECT_EQ(Count(page, "<div class='zul-RM-body zul-pdf-table zul-pdf-nopagebreak'>"), tables.size());
    EXPECT_EQ(Count(page, "<th>H0</th><th>H1</th>"), tables.size());
    // A set taller than three pieces is broken inside its rows; the next piece repeats its
    // spanning cell for the rows it still covers.
    EXPECT_EQ(Count(tables[0], "<tr class="), 41U);
    // The first piece holds 41 rows, so the span is cut to rowspan 41. The second piece reopens it
    // with rowspan 19, and 41 + 19 = 60 rows covered.
    EXPECT_THAT(tables[0], HasSubstr("<td rowspan=\"41\">block</td>"));
    EXPECT_THAT(tables[1], HasSubstr("<tbody><tr class='zul-RM-odd'><td rowspan=\"19\">block</td>"));
    EXPECT_THAT(page, HasSubstr("nopagebreak'><div class='zul-RM-title-lv1'>3. Heading</div><table"));
    // The section title goes only with the first piece; later pieces carry the heading row alone.
    EXPECT_EQ(Count(page, "3. Heading"), 1U);
    // A break opportunity follows every 16 characters, counted as characters rather than bytes.
    // The third group is 8 letters, the two two-byte characters and 6 letters, which is 16.
    EXPECT_THAT(
        page,
        HasSubstr("<td><span class='zul-pdf-long'>WWWWWWWWWWWWWWWW<wbr>WWWWWWWWWWWWWWWW<wbr>WWWWWWWW\xC3\xA9"
                  "\xC3\xA9WWWWWW<wbr>"));

    // One duty heading of 27 characters: the expected rotated cell gets a height of 232 px and its
    // span a width of 222 px.
    auto duty = Duty(3, 2);
    duty->header[1] = "CVN THEODORE HALCYON OF THE";
    const std::string matrix = Print(One(std::move(duty))).page;
    EXPECT_THAT(matrix, HasSubstr("<th class='zul-RM-rotate-header' style='height:232px'><div "
                                  "class='zul-RM-rotate-header-div'><span class='zul-RM-rotate-header-span' "
                                  "style='width:222px'>CVN THEODORE HALCYON OF THE</th>"));
    // A duty matrix short enough for one sheet still opens with the section title inside the
    // no-page-break block.
    EXPECT_THAT(matrix, HasSubstr("nopagebreak'><div class='zul-RM-title-lv1'>3. Heading</div><table"));
}

TEST(ReadModeHtml, EmissionControlTitleAndLongHeadersCutByCharacters)
{
    // 26 characters of two bytes each, followed by "&<xyz", make a heading of 31 characters.
    std::string accented;
    for (int i = 0; i < 26; ++i) {
        accented += "\xC3\xA9"; // two bytes each
    }
    auto table = std::make_unique<EmconTable>();
    table->header = {"", accented + "&<xyz"};
    table->rows = {{"UNIT", "A"}};
    table->planNumber = "2";
    table->planName = "Plan <B>";
    // The title combines the section number and the plan number, as in "3.2", with the plan name
    // escaped.
    const std::string page = Print(One(std::move(table))).page;
    EXPECT_THAT(page, HasSubstr("emcon-margin'>3.2 Plan &lt;B&gt;</div>"));
    // The heading is cut by characters to its first 27, which are the 26 two-byte characters and
    // "&" (escaped to &amp;), and then gets "...". The expected width is 16 + 8 * 30 - 10 = 246
    // px.
    EXPECT_THAT(page, HasSubstr("emcon' style='width:" + std::to_string(16 + 8 * 30 - 10) + "px'>" +
                                accented + "&amp;...</th>"));
}

// The hierarchy number names the script variables, with dots turned into underscores: "1.2"
// becomes node1_2. Every box gets a diagram height of 100.
std::shared_ptr<TaskOrgNode> Box(const std::string& number, std::vector<std::string> header,
                                 std::vector<std::string> units = {})
{
    auto node = std::make_shared<TaskOrgNode>();
    node->hierarchyNumber = number;
    node->header = std::move(header);
    node->units = std::move(units);
    node->diagramHeight = 100;
    return node;
}

TEST(ReadModeHtml, TaskOrganisationDiagramsAndTheirScripts)
{
    // The first organisation has root 1 with child 1.2, which carries a note, and a second root 2.
    // The second organisation repeats root number 1.
    auto organisation = std::make_unique<TaskOrg>();
    auto first = Box("1", {"HQ"});
    auto child = Box("1.2", {"TG 1.2"}, {"FFG A"});
    child->amplificationNumber = "1)";
    child->amplificationText = "JOINS\nLATER";
    first->children.push_back(child);
    organisation->roots = {first, Box("2", {"B"})};
    auto again = std::make_unique<TaskOrg>();
    again->roots = {Box("1", {"C"})};
    std::vector<std::unique_ptr<Node>> contents;
    contents.push_back(std::move(organisation));
    contents.push_back(std::move(again));

    const std::string page = Print(std::move(contents)).page;
    // The child is declared before its parent and then pushed into the parent's Nodes. The box
    // title, the note index and the units go into separate divs, with quotes escaped as \" and
    // closing tags as <\/. The diagram element gets a height of 114px from the 100 set on the box,
    // and the note text is printed after the script.
    EXPECT_THAT(
        page,
        HasSubstr("<div class='zul-pdf-nopagebreak'><div class='zul-RM-title-lv1'>3. Heading</div>"
                  "<div id='organisationDiagram1_0' class='zul-RM-OrganisationDiagram' style='height: "
                  "114px'></div><script type='text/javascript'>"
                  "var node1_2={Content:'<div class=\\\"DiagramTitleSection\\\">TG 1.2<\\/div><div "
                  "class=\\\"DiagramFootNoteSection\\\">1)<\\/div><div class=\\\"DiagramBodySection\\\">"
                  "FFG A<\\/div>',Width:0};"
                  "var node1={Content:'<div class=\\\"DiagramTitleSection\\\">HQ<\\/div>',Width:0};"
                  "if (node1.Nodes === undefined) {node1.Nodes = [];}node1.Nodes.push(node1_2);"
                  "var PrepareContainer = new Array(0, 0);PrepareTree({ RootNode: node1});"
                  "PrepareContainer = getLevelMaxHeight({ RootNode: node1 }.RootNode, PrepareContainer);"
                  "setLevelMaxHeight({ RootNode: node1 }.RootNode, PrepareContainer);"
                  "TreeCanFit({ RootNode: node1 }, 100, 100);"
                  "var container = document.getElementById('organisationDiagram1_0');  "
                  "DrawTree({Container: container, RootNode: node1});</script></div>"
                  "<div class='zul-RM-footnote-amplification'>1) JOINS<br>LATER</div>"
                  "<div class='zul-pdf-nopagebreak'><div id='organisationDiagram2_1'"));
    // A second organisation on the page with the same root number draws into an element of its own.
    EXPECT_THAT(page, HasSubstr("getElementById('organisationDiagram1_2')"));
}

TEST(ReadModeHtml, HostileTaskOrganisationTextsStayInsideTheScriptString)
{
    auto organisation = std::make_unique<TaskOrg>();
    // The title holds a single quote, a closing script tag, a carriage return, a double quote and
    // a backslash. The unit holds a tag with an event handler.
    organisation->roots = {Box("1", {"O'Brien</script>\r\"x\\"}, {"<img src=x onerror=alert(1)>"})};
    const std::string page = Print(One(std::move(organisation))).page;
    const std::size_t start = page.find("<script type='text/javascript'>");
    ASSERT_NE(start, std::string::npos);
    // The script is cut at the first closing tag after its start. A closing tag left unescaped in
    // the title would end it early and fail the DrawTree check below.
    const std::string script = page.substr(start, page.find("</script>", start) - start);
    // The single quote becomes \', angle brackets are HTML-escaped, the carriage return becomes \r
    // and the backslash is doubled. The unit's tag is escaped as well.
    EXPECT_THAT(script,
                HasSubstr("{Content:'<div class=\\\"DiagramTitleSection\\\">O\\'Brien&lt;/script&gt;\\r"
                          "\\\"x\\\\<\\/div><div class=\\\"DiagramBodySection\\\">&lt;img src=x "
                          "onerror=alert(1)&gt;<\\/div>',Width:0};"));
    EXPECT_THAT(script, HasSubstr("DrawTree({Container: container, RootNode: node1});"));
    // No raw tag from the unit text reaches any part of the page.
    EXPECT_THAT(page, Not(HasSubstr("<img")));
}

TEST(ReadModeHtml, EveryTextOfTheSheetIsWrittenWordByWord)
{
    // Each place of the sheet holds a word of Arabic letters joined to its own number ("العدد10",
    // "العدد11", ...): each must come out in pieces, the number a block of its own, so that no place
    // hands the converter a block that mixes right-to-left letters with digits.
    int next = 10;
    // Every word handed out is recorded, so the checks below can find each one on the sheet.
    std::vector<std::string> placed;
    const auto word = [&] {
        // Counting starts at 10 and the test places 61 words, numbered 10 through 70. Every number
        // therefore has exactly two digits, which the substr of the last two characters relies on.
        placed.push_back("\xD8\xA7\xD9\x84\xD8\xB9\xD8\xAF\xD8\xAF" + Num(static_cast<std::size_t>(next++)));
        return placed.back();
    };
    Message message;
    message.msgName = word();
    message.clas = word();
    message.cat = word();
    message.left = word();
    message.centre = word();
    message.right = word();
    auto heading = std::make_unique<Section>(word(), "SET1", "SET");
    heading->number = "1";
    heading->level = 1;
    // The heading section gets a plain field of its own, which gives it contents like the section
    // Print adds.
    heading->contents.push_back(std::make_unique<Field>("L", "V"));
    message.children.push_back(std::move(heading));

    std::vector<std::unique_ptr<Node>> contents;
    contents.push_back(std::make_unique<Field>(word(), word()));
    contents.push_back(std::make_unique<WideField>("", word()));
    auto table = std::make_unique<Table>();
    table->header = {word(), word()};
    table->rows.push_back({TableCell(word()), TableCell(word()), TableCell(word())});
    table->notes.push_back({word(), word()});
    contents.push_back(std::move(table));
    auto duty = std::make_unique<DutyTable>();
    duty->header = {"", word()};
    duty->secondHeader = {word(), word()};
    duty->rows = {{word(), word()}};
    duty->notes.push_back({"1)", word()});
    contents.push_back(std::move(duty));
    auto emcon = std::make_unique<EmconTable>();
    emcon->header = {"", word()};
    emcon->secondHeader = {word(), word()};
    emcon->rows = {{word(), word(), word()}};
    emcon->notes.push_back({"1)", word()});
    emcon->planNumber = "1";
    emcon->planName = word();
    contents.push_back(std::move(emcon));
    // The communications plan gets 8 anti-jam headers, 8 headers and one row of 9 values, each a
    // numbered word, with its footnotes shown.
    auto plan = std::make_unique<ComPlan>();
    plan->footnotes = true;
    plan->notes.push_back({"1)", word()});
    for (int i = 0; i < 8; ++i) {
        plan->antiJamHeader.push_back(word());
        plan->header.push_back(word());
    }
    plan->rows.emplace_back();
    for (int i = 0; i < 9; ++i) {
        plan->rows.back().push_back(word());
    }
    contents.push_back(std::move(plan));
    auto organisation = std::make_unique<TaskOrg>();
    auto box = Box("1", {word()}, {word()});
    box->amplificationNumber = word();
    box->amplificationText = word();
    organisation->roots = {box};
    contents.push_back(std::move(organisation));

    const PrintPages pages = Print(std::move(contents), 1, false, &message);
    // The header, page and footer bodies are searched together, so a word may land in any of them.
    const std::string sheet = pages.headerBody + pages.page + pages.footerBody;
    for (const std::string& text : placed) {
        // Every word must be absent in its joined form, and its number must stand alone between >
        // and <, as a block of its own.
        const std::string number = text.substr(text.size() - 2);
        EXPECT_THAT(sheet, Not(HasSubstr(text))) << text << " is written in one piece";
        EXPECT_THAT(sheet, HasSubstr(">" + number + "<")) << text << " is not on the sheet";
    }
}

TEST(ReadModeHtml, JsStringEscaping)
{
    const struct
    {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"plain", "plain"},
        {"it's \"q\" \\", "it\\'s \\\"q\\\" \\\\"},
        {"a\r\nb", "a\\r\\nb"},
        {"</script><!-- /x", "<\\/script><!-- /x"},
        {"line\xE2\x80\xA8para\xE2\x80\xA9\xC3\xA9", "line\\u2028para\\u2029\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeJsString(c.text), c.escaped) << c.text;
    }
}

// An empty subclass, so the sample test runs with the shared fixture's Open, Opgen and options.
class ReadModePrintPages : public ReadModeTest::ReadModeFixture
{
};

TEST_F(ReadModePrintPages, OpgenSampleGivesPagesWithItsTextsAndDiagram)
{
    // The sample is opened with the Opgen parser, and the root must exist before pages can be
    // generated from it.
    auto document = Open(Opgen(), TealProxy::Testing::ReadSample("opgen-valid.txt"));
    ASSERT_TRUE(document->Root());
    // Unlike Print, pages here come from GeneratePrintPages with the parsed root, its document and
    // the fixture's default options.
    const PrintPages pages = GeneratePrintPages(document->Root(), *document, ReadModeTest::DefaultOptions());
    EXPECT_THAT(pages.headerBody, HasSubstr("UNCLASSIFIED"));
    EXPECT_THAT(pages.footerBody, HasSubstr("UNCLASSIFIED"));
    EXPECT_THAT(pages.page, HasSubstr("NORTHERN LANTERN 26"));
    // The sample's task organisation is drawn into an element with its own root number and index
    // 0, and declares a child node of that root.
    EXPECT_THAT(pages.page, HasSubstr("id='organisationDiagram471_0'"));
    EXPECT_THAT(pages.page, HasSubstr("var node471_1={Content:"));
    EXPECT_THAT(pages.page, HasSubstr("MAINTAIN A CONTINUOUS SURFACE PICTURE."));
}

} // namespace
