// The stamp sheet last converted in this process, kept so that the next PDF with the same header
// and footer bands skips the second conversion. A stamp is the converter's output for one stamp
// document (PageStamp.h) and the stylesheet built into the program, so the converter's path and the
// document together name it. One entry; safe to use from any thread.
#pragma once

#include <optional>
#include <string>

namespace TealProxy::ReadMode {

// The stamp PDF kept for this converter and stamp document, if any.
std::optional<std::string> CachedStamp(const std::string& converter, const std::string& document);

// Keeps the stamp PDF (a checked one: exactly one sheet) in place of the one kept before.
void KeepStamp(const std::string& converter, const std::string& document, std::string pdf);

} // namespace TealProxy::ReadMode
