/*
 * Writes the members of the "com" and "emc" content objects into the object the writer already has
 * open; the caller opens and closes it.
 */
#include "readmode/json/PlanJson.h"

#include "readmode/html/PlanHtml.h"
#include "readmode/json/JsonGenerator.h"

namespace TealProxy::ReadMode {

void WriteComPlanJson(JsonTextWriter& out, const ComPlan& plan)
{
    // The anti-jam row is written only when the plan has one.
    if (!plan.antiJamHeader.empty()) {
        JsonText::HtmlArray(out, "ahd", plan.antiJamHeader);
    }
    out.OpenArray("hdr");
    for (std::size_t i = 0; i < plan.header.size(); ++i) {
        // String, not Html: ComPlanCaptionHtml returns finished HTML that must not be escaped a
        // second time.
        out.String(nullptr, ComPlanCaptionHtml(plan, i));
    }
    out.Close();
    JsonText::HtmlRows(out, "rows", plan.rows);
    // "fnt" appears only as true; its absence means no row has a footnote.
    if (plan.footnotes) {
        out.Bool("fnt", true);
    }
    if (!plan.notes.empty()) {
        JsonText::Notes(out, "not", plan.notes);
    }
}

void WriteEmconTableJson(JsonTextWriter& out, const EmconTable& table)
{
    out.Html("secName", table.planName);
    out.Html("num", table.planNumber);
    JsonText::HtmlArray(out, "hdr", table.header);
    if (!table.secondHeader.empty()) {
        JsonText::HtmlArray(out, "nhd", table.secondHeader);
    }
    JsonText::HtmlRows(out, "rows", table.rows);
    if (!table.notes.empty()) {
        JsonText::Notes(out, "not", table.notes);
    }
}

} // namespace TealProxy::ReadMode
