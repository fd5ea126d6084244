// The generator's documents, sections and fields, and the run over a parse tree.
#include "readmode/html/HtmlGenerator.h"

#include "base/text/CodePage.h"
#include "proxy/definition/MsgDefHelper.h"
#include "readmode/html/PrintEstimate.h"
#include "readmode/parser/MessageParser.h"
#include "readmode/text/CodePoints.h"
#include "readmode/text/HtmlText.h"
#include "readmode/text/OpenEmbeddings.h"

#include <algorithm>
#include <string_view>
#include <utility>

using TextConversion::CodePageToUtf8;
using TextConversion::MoveCodePageToUtf8;

namespace TealProxy::ReadMode {

namespace {

constexpr const char* kDocumentStart = "<!DOCTYPE HTML><html><head><meta charset=\"utf-8\">";
constexpr const char* kStylesheet = "<link rel=\"stylesheet\" type=\"text/css\" href=\"zul.mini.pdf.css\">";
// Fills the page-number spans from the "page" and "topage" query arguments the converter loads the
// footer with.
constexpr const char* kSubstScript =
    "<script>function subst() {  var vars={};  var x=document.location.search.substring(1).split('&');  "
    "for(var i in x) {var z=x[i].split('=',2);vars[z[0]] = unescape(z[1]);}  var x=['topage','page'];  "
    "for(var i in x) {    var y = document.getElementsByClassName(x[i]);    for(var j=0; j<y.length; ++j) "
    "y[j].textContent = vars[x[i]];  }}</script>";

// The header's centre line, escaped, breaking only at its spaces: a word with a hyphen ("APP-11(C)")
// is kept whole.
std::string CentreLine(const std::string& text)
{
    if (text.empty()) {
        return "&nbsp;";
    }
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string word = text.substr(start, end - start);
        out += word.find('-') == std::string::npos
                   ? escapeHtml(word)
                   : "<span style='white-space:nowrap'>" + escapeHtml(word) + "</span>";
        if (end < text.size()) {
            out += ' ';
        }
        start = end + 1;
    }
    return out;
}

// The lines of a free text kept on the sheet of its section's title: a longer text follows in a box
// of its own, which starts on that sheet and breaks between lines, instead of the whole text moving
// to the next sheet.
constexpr std::size_t kLinesWithTitle = 3;

// The free text split after its first lines: at a line feed (dropped, the boxes continue each
// other), else at a blank; the whole text and nothing when it is short or cannot be split.
std::pair<std::string, std::string> FirstLines(const std::string& text)
{
    const std::size_t perLine = kBodyWidth / kCharacterWidth;
    const std::size_t most = 2 * kLinesWithTitle;
    if (Lines(text, perLine) <= most) {
        return {text, {}};
    }
    std::size_t end = std::string::npos;
    for (std::size_t k = 0, from = 0; k < kLinesWithTitle; ++k, from = end + 1) {
        if ((end = text.find('\n', from)) == std::string::npos) {
            break;
        }
    }
    if (end != std::string::npos && Lines(text.substr(0, end), perLine) <= most) {
        return {text.substr(0, end), text.substr(end + 1)};
    }
    const std::size_t blank = firstCodePoints(text, kLinesWithTitle * perLine).rfind(' ');
    if (blank == std::string::npos || blank == 0) {
        return {text, {}};
    }
    return {text.substr(0, blank), text.substr(blank + 1)};
}

} // namespace

HtmlGenerator::HtmlGenerator(const ReadModeOptions& options, const MsgDefHelper& document)
    : HtmlGenerator(options, document.IsRightToLeft())
{
}

HtmlGenerator::HtmlGenerator(const ReadModeOptions& options, bool rightToLeft)
    : options_(options), bodyClass_(rightToLeft ? "zul-pdf zul-pdf-rtl" : "zul-pdf ")
{
}

void HtmlGenerator::beginDocument(const ReadMode::Message& message)
{
    headerBody_ = "<div class=\"zul-pdf-header\"><div class=\"zul-RM-header-class\"" +
                  (message.clas.empty() ? std::string(">&nbsp;") : sheetText(message.clas)) + "</div>";
    headerBody_ += message.cat.empty()
                       ? std::string("&nbsp;")
                       : "<div class=\"zul-RM-header-cat\"" + sheetText(message.cat) + "</div>";
    headerBody_ += "</div>";
    header_ = std::string(kDocumentStart) + kStylesheet + "</head><body class=\"" + bodyClass_ + "\">" +
              headerBody_ + "</body></html>";

    footerBody_ = "<div class=\"zul-RM-footer\"" + sheetDirection(message.clas) + "><hr>" +
                  sheetHtml(message.clas) + "<div class=\"zul-RM-footer-pagenumber\">" + kPageNumberSpan +
                  "/" + kPageCountSpan + "</div></div>";
    footer_ = std::string(kDocumentStart) + kSubstScript + kStylesheet + "</head><body class=\"" +
              bodyClass_ + "\" onload=\"subst()\">" + footerBody_ + "</body></html>";

    page_ = std::string(kDocumentStart) + kStylesheet +
            "<script type=\"text/javascript\" src=\"JSTreeGraph.js\"></script></head><body class=\"" +
            bodyClass_ + "\">";
    // The title band: white on grey.
    page_ += "<div class=\"zul-pdf-header\"><div class=\"zul-RM-header2\"" +
             sheetText(message.msgName, marks_.Marking(escapeSheetHtml, kWhiteInk)) + "</div>";
    // The side cells break between words and inside a long one; the centre line only at its blanks
    // (a right-to-left text's words are blocks that never break).
    const WordMarkup side = marks_.Marking(escapeHtmlBreakable, kWhiteInk);
    page_ += "<div class=\"zul-RM-header3\"><div class=\"zul-RM-header3table\"><table><tr>"
             "<td class=\"zul-RM-header3-left\"" +
             sheetText(message.left, side) + "</td><td class=\"zul-RM-header3-center\"" +
             sheetText(message.centre, marks_.Marking(escapeHtml, kWhiteInk),
                       marks_.Marking(CentreLine, kWhiteInk)) +
             "</td><td class=\"zul-RM-header3-right\"" + sheetText(message.right, side) +
             "</td></tr></table></div></div>";
    page_ += "</div><div class='zul-pdf-body'>";
}

void HtmlGenerator::endDocument(const ReadMode::Message& /*message*/)
{
    closeKeep();
    page_ += "</div></body></html>";
}

void HtmlGenerator::beginSection(const ReadMode::Section& section)
{
    closeKeep();
    const bool segment = !section.children.empty();
    if (segment) {
        page_ += "<div class='zul-RM-segment'>";
    } else if (section.keepTogether) {
        page_ += "<div class='zul-RM-section' style='page-break-inside: avoid'>";
    } else {
        page_ += "<div class='zul-RM-section'>";
    }
    // The title waits for the section's first content, so that a table can keep it on its sheet.
    // A heading built from a value may hold a long word: it breaks inside the word as a field does.
    const std::string title = section.number + ". " + section.heading;
    pendingTitle_ += "<div class='zul-RM-title-lv" + std::string(section.level == 1 ? "1" : "2") + "'" +
                     sheetText(title, marks_.Marking(escapeHtmlBreakable, kTitleInk)) + "</div>";
    if (!segment) {
        page_ += "<div class='zul-RM-body'>";
    }
    sectionNumber_ = section.number;
}

std::string HtmlGenerator::takeTitles()
{
    return std::exchange(pendingTitle_, std::string());
}

void HtmlGenerator::endSection(const ReadMode::Section& section)
{
    closeKeep();
    page_ += takeTitles();
    page_ += section.children.empty() ? "</div></div>" : "</div>";
}

void HtmlGenerator::closeKeep()
{
    if (keepOpen_) {
        page_ += "</div>";
        keepOpen_ = false;
    }
}

void HtmlGenerator::field(const ReadMode::Field& field, const char* outerClass)
{
    // A section's title stays on the sheet of its first line of fields: two half-width fields, or
    // one wide one.
    const bool half = std::string_view(outerClass) == "zul-RM-field";
    if (!pendingTitle_.empty()) {
        closeKeep();
        page_ += "<div class='zul-pdf-keep'>" + takeTitles();
        keepOpen_ = true;
        keepFields_ = half ? 2 : 1;
    } else if (!half) {
        closeKeep();
    }
    page_ += std::string("<div class='") + outerClass + "'>";
    if (!field.label.empty()) {
        const std::string label = field.label + ":";
        page_ += "<div class='zul-RM-label'" + sheetText(label) + "</div>";
    }
    // A value that begins in a right-to-left script reads right to left. A free text split into a
    // head and a rest is laid out in the direction of the whole value, boxes and words alike: the
    // rest continues the head's lines.
    const std::string value = withoutOpenEmbeddings(field.value);
    const SheetLayout layout = sheetLayout(value);
    const std::string direction = sheetDirection(layout);
    const auto [first, rest] = keepOpen_ && !half ? FirstLines(value) : std::pair{value, std::string()};
    page_ += "<div class='zul-RM-value" + std::string(rest.empty() ? "" : " zul-pdf-value-head") + "'" +
             direction + ">" + valueHtml(first, layout) + "</div></div>";
    if (keepOpen_ && --keepFields_ == 0) {
        closeKeep();
    }
    if (!rest.empty()) {
        page_ += std::string("<div class='") + outerClass +
                 " zul-pdf-value-rest'><div class='zul-RM-value zul-pdf-value-tail'" + direction + ">" +
                 valueHtml(rest, layout) + "</div></div>";
    }
}

std::string HtmlGenerator::valueHtml(const std::string& part, const SheetLayout& layout)
{
    // A right-to-left word breaks only where a long word may (the converter measures some words
    // narrower than it draws them, and would break those).
    return sheetHtml(part, layout, marks_.Marking(escapeHtmlBreakable), marks_.Marking(escapeSheetHtml));
}

void HtmlGenerator::Field(const ReadMode::Field& field)
{
    this->field(field, "zul-RM-field");
}

void HtmlGenerator::WideField(const ReadMode::WideField& field)
{
    this->field(field, "zul-pdf-free-text-field");
}

PrintPages HtmlGenerator::TakePages()
{
    PrintPages pages;
    pages.header = CodePageToUtf8(header_);
    pages.page = MoveCodePageToUtf8(std::move(page_)); // a large message's page is not copied
    pages.footer = CodePageToUtf8(footer_);
    pages.headerBody = CodePageToUtf8(headerBody_);
    pages.footerBody = CodePageToUtf8(footerBody_);
    pages.bodyClass = bodyClass_;
    pages.ownTexts = marks_.Take();
    header_.clear();
    page_.clear();
    footer_.clear();
    headerBody_.clear();
    footerBody_.clear();
    return pages;
}

PrintPages GeneratePrintPages(Forms::Engine::MtfNode* root, MsgDefHelper& document,
                              const ReadModeOptions& options)
{
    MessageParser parser(document, options);
    Forms::Engine::MtfTree tree(root);
    parser.VisitMessage(tree);
    HtmlGenerator generator(options, document);
    parser.model().accept(generator);
    return generator.TakePages();
}

} // namespace TealProxy::ReadMode
