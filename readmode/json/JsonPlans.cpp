// The generator's communications plan ("com") and emission-control plan ("emc"): the content
// object with its kind, then the plan's own members.
#include "readmode/json/JsonGenerator.h"
#include "readmode/json/PlanJson.h"

namespace TealProxy::ReadMode {

void JsonGenerator::ComPlan(const ReadMode::ComPlan& plan)
{
    content("com");
    WriteComPlanJson(out_, plan);
    out_.Close();
}

void JsonGenerator::EmconTable(const ReadMode::EmconTable& table)
{
    content("emc");
    WriteEmconTableJson(out_, table);
    out_.Close();
}

} // namespace TealProxy::ReadMode
