// The output formats a document can be written in: what each format name asks of the forms
// engine, and the format that a file name's extension stands for.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

struct OutputFormat
{
    char code = 'd';           // the engine's format code: 'd', 't', 'b' or 'x'
    bool longVersion = false;  // "long": the engine's long version of the formatted text
    bool templateFile = false; // "template": the template file of the document's template
    int mode = 0;              // the engine's format mode: 4 for the custom-mode XML
};

// "default", "long", "text", "binary", "xml", "template" or "custommodexml" (exact names); any
// other name raises error 50005 with the name as cause.
OutputFormat LookupOutputFormat(const std::string& name);

// The format for a file name from its last four characters, compared without regard to case:
// ".tlx" "default", ".ad3" "text", ".bin" and ".vmf" "binary", ".xml" "xml", else "default". A name
// of four characters or fewer gives "default" when short names are allowed, else error 50004 with
// the name's last path component as cause.
std::string FormatFromExtension(const std::string& fileName, bool allowShort);

// Whether a message is written in that format as its armoured 47001 packet: a VMF message in a
// text format ("default", "text"), whose text form would carry no identification.
bool IsArmouredFormat(bool vmf, const std::string& format);

} // namespace TealProxy::ProxyFunctions
