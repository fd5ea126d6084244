// The custom-mode view made apart from the engine, so that its time limit holds wherever its work
// is (building the message's XML, loading the stylesheet, inside one XPath expression, a union's
// merge, a sort or a key's index): a child process forked from the engine sees the session's
// document as it was at the fork, changes nothing of it, writes the view's text into a file of
// the session's folder and is ended with its process group at the limit. The engine waits for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace TealProxy::ProxyFunctions::CustomView {

// The name of the file a view's text is shown from: "index.xml" for a text that starts with the
// bare XML declaration, "index.htm" for any other, "" for an empty text (no view).
std::string ViewFileName(const std::string& text);

// Runs make (the view's text) in a child process and puts the text in place as the folder's
// ViewFileName, replacing a file of that name; answers that name ("" when the text is empty, and
// nothing is written). Errors: 50023 with cause when the limit ends the work, or the wait for help
// generation before it (each logged as what happened), or when
// the child ends without an answer (a crash, logged); what make raises (application and engine
// errors as the engine answers them, std::bad_alloc, any other as an unexpected error with its
// text); 50009 naming the file when it cannot be written or put in place.
std::string MakeViewApart(const std::filesystem::path& folder, std::chrono::milliseconds limit,
                          const std::string& cause, const std::function<std::string()>& make);

} // namespace TealProxy::ProxyFunctions::CustomView
