// The document in the form a file of a format keeps it, so that the file opens again as the same
// message: what writeMessageToFile writes and the download serves.
#pragma once

#include "proxy/output/FormatMessage.h"

#include <string>

namespace TealProxy {
class ProxyDocument;
} // namespace TealProxy

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// The open document, for a save or a download of it. Error 50007 with the reason "no document is
// open" when there is none (also while an opened text waits for its template): nothing written is
// no success, and the waiting text is no document yet; and with the reason RequireMessageText gives
// when the document is empty.
ProxyDocument& DocumentToWrite(ProxyContext& context);

// A document whose text was replaced by nothing (no tree, a text of blanks at most) holds no message
// to save, download or validate: raises the error of that code whose reason says that the document
// is empty and what to do about it.
void RequireMessageText(const ProxyDocument& document, int code);

// The formatted message; a VMF message in a text format ("default", "text") is its armoured
// packet, and in "xml" the engine's XML with the message's 47001 header and addresses in an
// instruction after the declaration (XmlHeaderInstruction.h). Error 50018 when the format cannot
// hold the message (the cause names the values, "<set> field <position>: <value>"); the errors of
// FormatMessageAs pass on.
std::string FormatMessageForFile(ProxyContext& context, FormatRequest request);

} // namespace TealProxy::ProxyFunctions
