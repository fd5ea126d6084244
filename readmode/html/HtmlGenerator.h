// The output visitor that turns the read-mode model of one message into the three HTML documents a
// PDF is printed from: the page (the message), the header page (classification and category, on top
// of every printed page) and the footer page (classification and "page/topage"). Every model text is
// escaped for where it lands (HTML text, or a JS string in the task-organisation script).
// One generator per walk: construct, let the model accept it, take the pages once.
#pragma once

#include "base/mtf/MtfNode.h"
#include "readmode/ReadModeOptions.h"
#include "readmode/handlers/TaskOrgUtil.h"
#include "readmode/model/Model.h"
#include "readmode/model/TaskOrg.h"
#include "readmode/text/HtmlText.h"
#include "readmode/text/TextMarks.h"

#include <string>
#include <vector>

namespace TealProxy {
class MsgDefHelper;
}

namespace TealProxy::ReadMode {

// The markers in PrintPages::footerBody that a caller stamping its own page numbers replaces with
// the page number and the page count.
inline constexpr const char* kPageNumberSpan = "<span class='page'></span>";
inline constexpr const char* kPageCountSpan = "<span class='topage'></span>";

// The printed pages of one message, UTF-8. header, page and footer are whole documents that link
// "zul.mini.pdf.css" (and the page "JSTreeGraph.js") by bare name; headerBody and footerBody are the
// header's and footer's body content without the document around them, for a caller that lays
// header and footer over the printed pages itself. footerBody holds kPageNumberSpan and
// kPageCountSpan once each. bodyClass is the class attribute every page's body carries ("zul-pdf "
// or "zul-pdf zul-pdf-rtl"); the fragments need it on their body to get the page's fonts. ownTexts
// are the words of the page drawn in a mark's colour (TextMarks), mark n's at n - 1, with their inks.
struct PrintPages
{
    std::string header;
    std::string page;
    std::string footer;
    std::string headerBody;
    std::string footerBody;
    std::string bodyClass;
    std::vector<OwnText> ownTexts;
};

class HtmlGenerator : public Visitor, public TaskOrgUtil
{
public:
    // The document is asked only whether its language is written right to left.
    HtmlGenerator(const ReadModeOptions& options, const MsgDefHelper& document);
    HtmlGenerator(const ReadModeOptions& options, bool rightToLeft);

    void beginSection(const ReadMode::Section& section) override;
    void beginDocument(const ReadMode::Message& message) override;
    void endSection(const ReadMode::Section& section) override;
    void endDocument(const ReadMode::Message& message) override;
    void ComPlan(const ReadMode::ComPlan& plan) override;
    void EmconTable(const ReadMode::EmconTable& table) override;
    void DutyTable(const ReadMode::DutyTable& table) override;
    void TaskOrg(const ReadMode::TaskOrg& organisation) override;
    void Table(const ReadMode::Table& table) override;
    void WideField(const ReadMode::WideField& field) override;
    void Field(const ReadMode::Field& field) override;

    // The pages written so far, converted to UTF-8 (throws std::runtime_error when the conversion
    // fails). Leaves the generator empty.
    PrintPages TakePages();

private:
    void field(const ReadMode::Field& field, const char* outerClass);
    // A part of a field's value as HTML, laid out as the whole value (layout), its words marked.
    std::string valueHtml(const std::string& part, const SheetLayout& layout);
    // The section titles not written yet (a section's title waits for its first content); cleared.
    std::string takeTitles();
    // Ends the block that keeps a section's title with its first fields.
    void closeKeep();
    void tableChunk(const ReadMode::Table& table, std::size_t a, std::size_t b, bool split,
                    const std::vector<std::size_t>& shares, const std::vector<std::size_t>& pageStarts);
    void dutyChunk(const ReadMode::DutyTable& table, std::size_t a, std::size_t b, bool split);
    void dutyHead(const ReadMode::DutyTable& table, std::size_t a, std::size_t b, bool split);
    void taskOrgDeclarations(const TaskOrgNode& node);

    const ReadModeOptions& options_;
    std::string header_;
    std::string page_;
    std::string footer_;
    std::string headerBody_;
    std::string footerBody_;
    std::string bodyClass_; // "zul-pdf " and the direction class
    std::string sectionNumber_;
    std::string pendingTitle_;
    bool keepOpen_ = false;      // the block of a title and its first fields is open
    std::size_t keepFields_ = 0; // fields still to go into it
    int diagramCount_ = 0;       // task-organisation diagrams on the page so far, for their element ids
    TextMarks marks_;            // the values' words that get their own text in the PDF
};

// Builds the model of the tree beginning at root (null: an empty message) and prints it.
// The document and options are those the read-mode JSON is built with; engine failures propagate.
PrintPages GeneratePrintPages(Forms::Engine::MtfNode* root, MsgDefHelper& document,
                              const ReadModeOptions& options);

} // namespace TealProxy::ReadMode
