// One run of a user stylesheet over an XML text with libxslt, inside the limits of XslSafety.h:
// the XML is read without network access and without expanding entities, the stylesheet may read
// files of its own folder only, may write nothing and stops at its time limit.
#pragma once

#include <chrono>
#include <string>

namespace TealProxy::ProxyFunctions::CustomView {

inline constexpr std::chrono::milliseconds kDefaultTransformTimeLimit{30000};

// The transformed bytes, serialised with the stylesheet's output settings; "" when the XML text is
// not well-formed or the transformation produced nothing (libxml2's and libxslt's messages go to
// the program log). A stylesheet that cannot be loaded, or whose loading read outside its folder
// or asked for the network, raises error 50022 with cause; a transformation that fails (a refused
// read or write among them) or runs past the time limit raises error 50023 with cause.
std::string TransformWithStylesheet(const std::string& xml, const std::string& stylesheetPath,
                                    const std::string& cause,
                                    std::chrono::milliseconds timeLimit = kDefaultTransformTimeLimit);

} // namespace TealProxy::ProxyFunctions::CustomView
