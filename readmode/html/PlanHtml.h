// The print page's HTML of the two plan matrices, appended to the page text. Every model text is
// escaped; the markup around it is the print stylesheet's. The communications plan is split into
// pieces of about a third of a sheet; the emission-control plan into column chunks of at most the
// limit and row pages of 40. Each piece keeps its heading rows.
#pragma once

#include "readmode/model/ComPlan.h"
#include "readmode/model/EmconTable.h"
#include "readmode/text/TextMarks.h"

#include <string>

namespace TealProxy::ReadMode {

// The most rows in one printed table of a duty or emission-control matrix; longer matrices are
// written as several tables, the header repeated.
inline constexpr std::size_t kRowsPerPrintTable = 40;
// The caption written before every column chunk of a split matrix but the first.
inline constexpr const char* kContinuationCaption = "Table continued:";

// The opening of a rotated column heading (up to the span that holds the text, without the span's
// closing ">") of the duty or emission-control matrix, for a heading row whose longest text has the
// given number of characters: the cell is tall enough for that text on one line, and a text that
// still does not fit wraps within its column instead of being cut.
std::string RotatedHeadingOpening(std::size_t longest, bool emcon);
// One rotated column heading: the opening, the text's direction, the text, the end of the cell.
std::string RotatedHeading(const std::string& opening, const std::string& text);
// The number of characters of the longest text among texts[a, b).
std::size_t LongestText(const std::vector<std::string>& texts, std::size_t a, std::size_t b);

// One note below a printed table or diagram: the reference, a blank and the text, both escaped and
// marked.
void WriteNoteHtml(std::string& out, const std::string& reference, const std::string& text, TextMarks& marks);

// A column caption of the communications plan as HTML: the "No" caption carries "<sup>1)</sup>"
// when the circuit priorities have a note (PriorityMark).
std::string ComPlanCaptionHtml(const ComPlan& plan, std::size_t column);
std::string PriorityMark(const ComPlan& plan, std::size_t column);

// Without anti-jam names the "Line Name" column is left out; the notes follow the table. lead: HTML
// written at the top of the table's first piece (the section titles kept with the table). The texts
// on white (the columns after the first three, the notes) are marked.
void WriteComPlanHtml(std::string& out, const ComPlan& plan, TextMarks& marks, const std::string& lead = {});
// sectionNumber: the number of the section holding the table ("3" gives the title "3.<plan> <name>").
// columnLimit: the most columns in one chunk (the duty and emission-control limit). lead: HTML
// written at the top of the first printed piece.
void WriteEmconTableHtml(std::string& out, const EmconTable& table, const std::string& sectionNumber,
                         int columnLimit, TextMarks& marks, const std::string& lead = {});

// The first and one-past-last column of each chunk when n columns are spread evenly over chunks
// of at most limit columns; one chunk [0, n) when they fit.
std::vector<std::pair<std::size_t, std::size_t>> ColumnChunks(std::size_t n, std::size_t limit);

} // namespace TealProxy::ReadMode
