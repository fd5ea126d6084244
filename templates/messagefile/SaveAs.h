// Writing the current document to a file on the server in one of the output formats; the file
// then becomes the document's current file.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// "{}" after the write; "" when no document is open or the argument text is not JSON. The file is
// replaced only by a complete write, and the auto-recover file is deleted only after it; a save that
// writes nothing leaves the document as it was (its read-only hint included). Errors: 50028 for a
// path the file access rules refuse (in a server also a file that is no message file kind or lies
// in one of the program's own folders), 50004 for a name too short to carry an extension, 50005 for
// an unknown format and for "long" and "template" (no message file: it would not open again), 50006
// for "binary" of a text message, 50018 for a message the format cannot hold (the cause names the
// values, "<set> field <position>: <value>"; a value with a control character the format cannot carry
// is one), 50007 for no text, 50009 for a failed write, a folder not there below the home folder,
// the file this session opened or saved written by someone else since, and a file saved under the
// name by someone else meanwhile (a name the session was told is free, or found free, is only
// created, never replaced); a missing "path" or "file" raises the not-found exception. A VMF message
// in a text format ("default", "text") is written as its armoured packet.
std::string WriteMessageToFile(ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::ProxyFunctions
