// The current document as the front end downloads it (format from the file name) and as it goes
// into an e-mail (the native form, with carriage return and line feed line ends).
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// fileName = the document file name; document = the message in the format the name's extension
// selects ("default" for an empty or short name), as a save writes it (FormatMessageForFile).
void GetDocumentFormattedByFilename(ProxyContext& context, std::string& fileName, std::string& document);

// As above with the format fixed to "default", then every bare line feed becomes carriage return
// and line feed.
void GetDocumentWithEncodedBinaryContent(ProxyContext& context, std::string& fileName, std::string& document);

} // namespace TealProxy::ProxyFunctions
