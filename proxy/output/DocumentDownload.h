// The current document as the front end downloads it (format from the file name) and as it goes
// into an e-mail (the native form, with carriage return and line feed line ends).
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// fileName = the document file name; document = the message in the format the name's extension
// selects ("default" for an empty or short name); a VMF message in a text format comes armoured,
// as a save writes it. Error 50018 when the format cannot hold the message (the cause names the
// values, as for a save); the errors of FormatMessageAs pass on.
void GetDocumentFormattedByFilename(ProxyContext& context, std::string& fileName, std::string& document);

// As above with the format fixed to "default", then every bare line feed becomes carriage return
// and line feed.
void GetDocumentWithEncodedBinaryContent(ProxyContext& context, std::string& fileName, std::string& document);

} // namespace TealProxy::ProxyFunctions
