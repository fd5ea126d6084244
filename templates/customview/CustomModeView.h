// The custom-mode view: the message's custom-mode XML form turned by a stylesheet of the user's
// into a page, written as "index.htm" (or "index.xml" for XML output) in the session's temporary
// folder, from where the front end serves it to this session only ("zul/custom/...").
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// {"path"}: chooses the stylesheet and answers the view (see GetCustomModeView). "" for argument
// text that is not JSON or has no "path". Errors: 50022 without a document; with limited file
// access 50014 for a stylesheet outside the editor data folder; 50008 for one that is missing or
// a folder; then the errors of the view.
std::string ApplyXsl(ProxyContext& context, const std::string& arguments);

// {"message":"zul/custom/<stylesheet folder as given>/index.htm"} after writing the view again;
// "" before any stylesheet was chosen, without a document, or when the view is empty. Errors:
// 50022 the stylesheet cannot be loaded, 50023 the transformation fails, 50009 the view file
// cannot be written; formatting errors pass on.
std::string GetCustomModeView(ProxyContext& context, const std::string& arguments);

// Removes the view file; the stylesheet stays chosen. Answers "".
std::string CleanUpCustomMode(ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::ProxyFunctions
