// Visitors for the tests: one that writes one line per call, and the outline of a whole model
// (header band, numbered sections, fields and tables with their cells) as lines of text.
#pragma once

#include "readmode/model/ComPlan.h"
#include "readmode/model/DutyTable.h"
#include "readmode/model/EmconTable.h"
#include "readmode/model/Model.h"
#include "readmode/model/TaskOrg.h"

#include <string>
#include <vector>

namespace ReadModeTest {

using namespace TealProxy::ReadMode;

// Each visitor call adds a text line to `lines`, indented two spaces per section still open, so
// the outline shows nesting. Tests compare these lines one by one, so any change to a line's
// format changes every expected outline.
class RecordingVisitor : public Visitor
{
public:
    // The heading line is written at the current depth before depth_ grows. For example, section
    // "2.1" inside "2" gets two spaces, and its fields get four.
    void beginSection(const Section& s) override
    {
        lines.push_back(Indent(s) + s.number + " " + s.kind + " " + s.heading +
                        (s.unrecognised ? " (unrec)" : ""));
        ++depth_;
    }
    // The band line is written when any of the five band fields is set. Its order is clas | cat |
    // left | centre | right. An empty member still takes its place, as in "band  |  |  | From ..."
    // when only centre and right are set.
    void beginDocument(const Message& m) override
    {
        lines.push_back("doc " + m.msgName);
        if (!m.clas.empty() || !m.centre.empty() || !m.left.empty() || !m.right.empty() || !m.cat.empty()) {
            lines.push_back("band " + m.clas + " | " + m.cat + " | " + m.left + " | " + m.centre + " | " +
                            m.right);
        }
    }
    void endSection(const Section& s) override
    {
        // Depth drops before the line is written, so each "end" line lines up with its own heading
        // line.
        --depth_;
        lines.push_back(Indent(s) + "end " + s.number);
    }
    // The line is written directly, without indentation; depth_ is back to zero here when begins
    // and ends are balanced.
    void endDocument(const Message&) override { lines.emplace_back("end doc"); }
    void ComPlan(const TealProxy::ReadMode::ComPlan&) override { Add("ComPlan"); }
    void EmconTable(const TealProxy::ReadMode::EmconTable&) override { Add("EmconTable"); }
    // "Duty |A|B", the second header as "nhd ...", one line per row, the notes.
    void DutyTable(const TealProxy::ReadMode::DutyTable& t) override
    {
        // An empty first header cell gives "Duty |FFG ...", which is the shape of the duty
        // matrix's corner.
        Add("Duty " + Join(t.header));
        if (!t.secondHeader.empty()) {
            Add("  nhd " + Join(t.secondHeader));
        }
        for (const auto& row : t.rows) {
            Add("  " + Join(row));
        }
        for (const auto& note : t.notes) {
            Add("  note " + note.reference + " " + note.text);
        }
    }
    // "TaskOrg", then per node "number [header lines] units: ... amp ref text", indented per level.
    void TaskOrg(const TealProxy::ReadMode::TaskOrg& t) override
    {
        Add("TaskOrg");
        for (const auto& root : t.roots) {
            AddNode(*root, 1);
        }
    }
    // "Table A|B" then one line per row; an absent cell is "~", a spanning cell "text^span".
    void Table(const TealProxy::ReadMode::Table& t) override
    {
        Add("Table " + Join(t.header));
        for (const auto& row : t.rows) {
            std::vector<std::string> cells;
            for (const auto& cell : row) {
                // A covered cell shows "~" whatever its span. Only an uncovered cell spanning more
                // than one row gets "^n". A span of 1 writes the value alone.
                cells.push_back(cell.covered      ? "~"
                                : cell.span() > 1 ? cell.value + "^" + std::to_string(cell.span())
                                                  : cell.value);
            }
            Add("  " + Join(cells));
        }
        for (const auto& note : t.notes) {
            Add("  note " + note.reference + " " + note.text);
        }
    }
    void WideField(const TealProxy::ReadMode::WideField& f) override
    {
        Add("Wide " + f.label + "/" + f.positionLabel + "=" + f.value);
    }
    void Field(const TealProxy::ReadMode::Field& f) override { Add(f.label + "=" + f.value); }

    std::vector<std::string> lines;

private:
    // No bar is written before the first part, and empty parts keep their places. For example,
    // {"Amplifications", "", "1)", ""} gives "Amplifications||1)|". An empty vector gives "".
    static std::string Join(const std::vector<std::string>& parts)
    {
        std::string text;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            text += (i ? "|" : "") + parts[i];
        }
        return text;
    }
    // The node's own indentation, two spaces per level, comes on top of the section depth that Add
    // applies. Under a section at depth 2, a root at level 1 starts at column 6 and its children
    // at column 8.
    void AddNode(const TaskOrgNode& node, int level)
    {
        std::string line = std::string(static_cast<std::size_t>(level) * 2, ' ') + node.hierarchyNumber +
                           " [" + Join(node.header) + "]";
        if (!node.units.empty()) {
            line += " units: " + Join(node.units);
        }
        if (!node.amplificationNumber.empty()) {
            line += " amp " + node.amplificationNumber + " " + node.amplificationText;
        }
        Add(line);
        for (const auto& child : node.children) {
            AddNode(*child, level + 1);
        }
    }
    // The section argument is ignored; depth_ alone decides the indentation.
    std::string Indent(const Section&) const
    {
        return std::string(static_cast<std::size_t>(depth_) * 2, ' ');
    }
    void Add(const std::string& line)
    {
        lines.push_back(std::string(static_cast<std::size_t>(depth_) * 2, ' ') + line);
    }

    int depth_ = 0;
};

// A fresh visitor is used for each call, so depth starts at zero and no lines carry over from an
// earlier outline.
inline std::vector<std::string> Outline(const Message& message)
{
    RecordingVisitor v;
    message.accept(v);
    return v.lines;
}

} // namespace ReadModeTest
