// The browser's JSON of the two plan matrices: the members of a "com" (communications plan) and an
// "emc" (emission-control plan) content object after its "typ", written into the object the writer
// has open. Every model text is written as an HTML fragment with the message's characters escaped
// (the browser inserts these texts as HTML); the only markup is the line break of a frequency cell
// and the "No" caption's note mark.
#pragma once

#include "readmode/json/JsonTextWriter.h"
#include "readmode/model/ComPlan.h"
#include "readmode/model/EmconTable.h"

namespace TealProxy::ReadMode {

// "ahd" (when not empty), "hdr", "rows", "fnt" (when a row has a footnote), "not" (when not empty).
void WriteComPlanJson(JsonTextWriter& out, const ComPlan& plan);
// "secName", "num", "hdr", "nhd" (when not empty), "rows", "not" (when not empty).
void WriteEmconTableJson(JsonTextWriter& out, const EmconTable& table);

} // namespace TealProxy::ReadMode
