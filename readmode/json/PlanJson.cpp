#include "readmode/json/PlanJson.h"

#include "readmode/html/PlanHtml.h"
#include "readmode/json/JsonGenerator.h"

namespace TealProxy::ReadMode {

using JsonUtil::NodeKind;

void WriteComPlanJson(JsonUtil::Value& object, const ComPlan& plan)
{
    if (!plan.antiJamHeader.empty()) {
        JsonText::AddHtmlArray(object, "ahd", plan.antiJamHeader);
    }
    JsonUtil::Value& header = JsonUtil::AddNode(object, "hdr", NodeKind::Array);
    for (std::size_t i = 0; i < plan.header.size(); ++i) {
        header.push_back(ComPlanCaptionHtml(plan, i));
    }
    JsonText::AddHtmlRows(object, "rows", plan.rows);
    if (plan.footnotes) {
        JsonUtil::SetBool(object, "fnt", true);
    }
    if (!plan.notes.empty()) {
        JsonText::AddNotes(object, "not", plan.notes);
    }
}

void WriteEmconTableJson(JsonUtil::Value& object, const EmconTable& table)
{
    JsonText::SetHtml(object, "secName", table.planName);
    JsonText::SetHtml(object, "num", table.planNumber);
    JsonText::AddHtmlArray(object, "hdr", table.header);
    if (!table.secondHeader.empty()) {
        JsonText::AddHtmlArray(object, "nhd", table.secondHeader);
    }
    JsonText::AddHtmlRows(object, "rows", table.rows);
    if (!table.notes.empty()) {
        JsonText::AddNotes(object, "not", table.notes);
    }
}

} // namespace TealProxy::ReadMode
