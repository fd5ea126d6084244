// The generator's communications plan ("com") and emission-control plan ("emc"). The plan nodes
// carry no data of their own yet, so each is written as its kind alone.
#include "readmode/json/JsonGenerator.h"

namespace TealProxy::ReadMode {

void JsonGenerator::ComPlan(const ReadMode::ComPlan& /*plan*/)
{
    content("com");
}

void JsonGenerator::EmconTable(const ReadMode::EmconTable& /*table*/)
{
    content("emc");
}

} // namespace TealProxy::ReadMode
