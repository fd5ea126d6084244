// Formatting the session's document (or the message of a pending template choice) in one of the
// output formats, by way of the forms engine's parse and format calls.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

struct FormatRequest
{
    std::string format;            // an output format name (see OutputFormat.h)
    std::string customFile;        // "template" only: the custom file text, "" keeps the template's
    bool isDefault = false;        // "template" only
    bool showToc = true;           // "template" only
    bool binaryWithHeader = false; // "binary" only: the encoded message with its 47001 header
    bool keepTree = false;         // a parse done here stays with the document
    // Formats a copy of the tree with its composite fields collapsed; the document's own tree,
    // and so every undo record pointing into it, stays as it is.
    bool collapsedCopy = false;
};

struct FormatFlags
{
    bool missingNoDataMarkers = false; // set false on entry
    bool notFormattable = false;       // written only by the engine's format call
    // With notFormattable: the values the form cannot hold, "<set> field <position>: <value>"
    // joined by "; " ("" when the engine names none).
    std::string cause;
};

// The formatted message (bytes; binary for binary messages). Errors: 50005 unknown format, 50006
// "binary" with header for a type that is not binary, 50007 when nothing can be formatted (no
// document and no pending template, "long" or a non-text format of an unparsable document, no
// tree, no bytes, a binary encoding that fails). An unparsable document asked for "default" or
// "text" answers its stored text with the metadata block. Engine errors pass on, except a 40035
// parse failure on "text", which answers the stored text.
std::string FormatMessageAs(ProxyContext& context, const FormatRequest& request, FormatFlags& flags);

} // namespace TealProxy::ProxyFunctions
