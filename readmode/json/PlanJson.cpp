#include "readmode/json/PlanJson.h"

#include "readmode/html/PlanHtml.h"
#include "readmode/text/HtmlText.h"

namespace TealProxy::ReadMode {

using JsonUtil::NodeKind;

namespace {

void AddTexts(JsonUtil::Value& parent, const char* name, const std::vector<std::string>& texts)
{
    JsonUtil::Value& array = JsonUtil::AddNode(parent, name, NodeKind::Array);
    for (const std::string& text : texts) {
        array.push_back(escapeHtml(text));
    }
}

void AddRows(JsonUtil::Value& object, const std::vector<std::vector<std::string>>& rows)
{
    JsonUtil::Value& array = JsonUtil::AddNode(object, "rows", NodeKind::Array);
    for (const auto& row : rows) {
        AddTexts(array, nullptr, row);
    }
}

void AddNotes(JsonUtil::Value& object, const std::vector<TableNote>& notes)
{
    if (notes.empty()) {
        return;
    }
    JsonUtil::Value& array = JsonUtil::AddNode(object, "not", NodeKind::Array);
    for (const TableNote& note : notes) {
        JsonUtil::Value& entry = JsonUtil::AddNode(array, nullptr, NodeKind::Object);
        JsonUtil::SetString(entry, "ref", escapeHtml(note.reference));
        JsonUtil::SetString(entry, "txt", escapeHtml(note.text));
    }
}

} // namespace

void WriteComPlanJson(JsonUtil::Value& object, const ComPlan& plan)
{
    if (!plan.antiJamHeader.empty()) {
        AddTexts(object, "ahd", plan.antiJamHeader);
    }
    JsonUtil::Value& header = JsonUtil::AddNode(object, "hdr", NodeKind::Array);
    for (std::size_t i = 0; i < plan.header.size(); ++i) {
        header.push_back(ComPlanCaptionHtml(plan, i));
    }
    AddRows(object, plan.rows);
    if (plan.footnotes) {
        JsonUtil::SetBool(object, "fnt", true);
    }
    AddNotes(object, plan.notes);
}

void WriteEmconTableJson(JsonUtil::Value& object, const EmconTable& table)
{
    JsonUtil::SetString(object, "secName", escapeHtml(table.planName));
    JsonUtil::SetString(object, "num", escapeHtml(table.planNumber));
    AddTexts(object, "hdr", table.header);
    if (!table.secondHeader.empty()) {
        AddTexts(object, "nhd", table.secondHeader);
    }
    AddRows(object, table.rows);
    AddNotes(object, table.notes);
}

} // namespace TealProxy::ReadMode
