// The generator's duty matrix ("dut") and task organisation ("tsk").
#include "readmode/json/JsonGenerator.h"
#include "readmode/model/DutyTable.h"

#include <stdexcept>

namespace TealProxy::ReadMode {

// Writes a "dut" object: header captions, the optional amplification row, the rows, and notes when
// there are any.
void JsonGenerator::DutyTable(const ReadMode::DutyTable& table)
{
    content("dut");
    JsonText::HtmlArray(out_, "hdr", table.header);
    if (!table.secondHeader.empty()) {
        JsonText::HtmlArray(out_, "nhd", table.secondHeader);
    }
    JsonText::HtmlRows(out_, "rows", table.rows);
    if (!table.notes.empty()) {
        JsonText::Notes(out_, "not", table.notes);
    }
    out_.Close();
}

void JsonGenerator::TaskOrg(const ReadMode::TaskOrg& organisation)
{
    content("tsk");
    // Root nodes start at level 0 inside the content object's "Nodes" array.
    out_.OpenArray("Nodes");
    for (const auto& root : organisation.roots) {
        taskOrgNode(*root, 0);
    }
    out_.Close();
    // The first Close ends "Nodes", the second the "tsk" content object.
    out_.Close();
}

void JsonGenerator::taskOrgNode(const TaskOrgNode& node, int level)
{
    // Levels count from 0, so kMaxTaskOrgLevel + 1 levels pass; one more throws before anything of
    // that node is written.
    if (level > kMaxTaskOrgLevel) {
        throw std::runtime_error("The task organisation is deeper than " +
                                 std::to_string(kMaxTaskOrgLevel + 1) + " levels");
    }
    out_.OpenObject();
    // Zero or negative heights are left out of the node.
    if (node.diagramHeight > 0) {
        out_.Int("diagramHeight", node.diagramHeight);
    }
    out_.Html("hierarchyNumber", node.hierarchyNumber);
    if (node.maxLevelHeightProperty > 0) {
        out_.Int("maxLevelHeightProperty", node.maxLevelHeightProperty);
    }
    // The amplification text is written only together with a non-empty number.
    if (!node.amplificationNumber.empty()) {
        out_.Html("amplificationNumber", node.amplificationNumber);
        out_.Html("amplificationText", node.amplificationText);
    }
    JsonText::HtmlArray(out_, "header", node.header);
    if (!node.units.empty()) {
        JsonText::HtmlArray(out_, "units", node.units);
    }
    out_.OpenArray("Nodes");
    // Children go one level deeper into this node's own "Nodes" array.
    for (const auto& child : node.children) {
        taskOrgNode(*child, level + 1);
    }
    out_.Close();
    out_.Close();
}

} // namespace TealProxy::ReadMode
