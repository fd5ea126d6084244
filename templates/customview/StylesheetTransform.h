// One run of a user stylesheet over an XML text with libxslt, inside the limits of XslSafety.h:
// the XML is read without network access and without expanding entities, the stylesheet may read
// files of its own folder only and may write nothing. It has no time limit of its own: the view
// runs it in a process that is ended at the limit (ViewProcess.h).
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions::CustomView {

// The transformed bytes, serialised with the stylesheet's output settings; "" when the XML text is
// not well-formed or the transformation produced nothing (libxml2's and libxslt's messages go to
// the program log). A stylesheet that cannot be loaded, or whose loading read outside its folder
// or asked for the network, raises error 50022 with cause; a transformation that fails (a refused
// read or write among them) raises error 50023 with cause.
std::string TransformWithStylesheet(const std::string& xml, const std::string& stylesheetPath,
                                    const std::string& cause);

} // namespace TealProxy::ProxyFunctions::CustomView
