// The generator's duty matrix ("dut") and task organisation ("tsk").
#include "readmode/json/JsonGenerator.h"
#include "readmode/model/DutyTable.h"

#include <stdexcept>

namespace TealProxy::ReadMode {

using JsonUtil::NodeKind;

void JsonGenerator::DutyTable(const ReadMode::DutyTable& table)
{
    JsonUtil::Value& object = content("dut");
    JsonText::AddHtmlArray(object, "hdr", table.header);
    if (!table.secondHeader.empty()) {
        JsonText::AddHtmlArray(object, "nhd", table.secondHeader);
    }
    JsonText::AddHtmlRows(object, "rows", table.rows);
    if (!table.notes.empty()) {
        JsonText::AddNotes(object, "not", table.notes);
    }
}

void JsonGenerator::TaskOrg(const ReadMode::TaskOrg& organisation)
{
    JsonUtil::Value& object = content("tsk");
    JsonUtil::Value& nodes = JsonUtil::AddNode(object, "Nodes", NodeKind::Array);
    for (const auto& root : organisation.roots) {
        taskOrgNode(nodes, *root, 0);
    }
}

void JsonGenerator::taskOrgNode(JsonUtil::Value& nodes, const TaskOrgNode& node, int level)
{
    if (level > kMaxTaskOrgLevel) {
        throw std::runtime_error("The task organisation is deeper than " +
                                 std::to_string(kMaxTaskOrgLevel + 1) + " levels");
    }
    JsonUtil::Value& object = JsonUtil::AddNode(nodes, nullptr, NodeKind::Object);
    if (node.diagramHeight > 0) {
        JsonUtil::SetInt(object, "diagramHeight", node.diagramHeight);
    }
    JsonText::SetHtml(object, "hierarchyNumber", node.hierarchyNumber);
    if (node.maxLevelHeightProperty > 0) {
        JsonUtil::SetInt(object, "maxLevelHeightProperty", node.maxLevelHeightProperty);
    }
    if (!node.amplificationNumber.empty()) {
        JsonText::SetHtml(object, "amplificationNumber", node.amplificationNumber);
        JsonText::SetHtml(object, "amplificationText", node.amplificationText);
    }
    JsonText::AddHtmlArray(object, "header", node.header);
    if (!node.units.empty()) {
        JsonText::AddHtmlArray(object, "units", node.units);
    }
    JsonUtil::Value& children = JsonUtil::AddNode(object, "Nodes", NodeKind::Array);
    for (const auto& child : node.children) {
        taskOrgNode(children, *child, level + 1);
    }
}

} // namespace TealProxy::ReadMode
