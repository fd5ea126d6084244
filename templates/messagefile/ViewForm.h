// The current message as text in an output format of the browser's choice, with the formatter's
// warnings, and the two checks built on the same formatting: inserted no-data markers and whether
// the message can be downloaded under its current file name.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// {"message", "isNotGeodeticDatumWgs84"?, "hasUnrecognisedSection"?, "formatError"?,
// "noDataMarkersInserted"?}; "" for argument text that is not JSON. "clearMessageTree" after a text
// view drops the document's tree (and with it the undo history, whose records point into it) or
// empties a pending template's text. Errors of the formatting pass on.
std::string GetMessageAsText(ProxyContext& context, const std::string& arguments);

// {"hasMissingNoDataMarkers"}: whether the text form needs no-data markers inserted.
std::string HasMissingNoDataMarkers(ProxyContext& context, const std::string& arguments);

// {"canDownloadMessage", "reason"?}: whether the format of the current file name's extension (for a
// VMF message in a text format, its armoured packet) can hold the message; the reason names the
// values it cannot hold, as the download's error does.
std::string CanDownloadMessage(ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::ProxyFunctions
