// Handing the current message to another session of the same front end: it is stored under a new
// random key in the temporary folder that all engines of the front end share, and read back by
// that key. The key is the only secret between sessions.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// {"key": a new random UUID}. Error 50029 when the message cannot be had as text, 50009 when its
// file cannot be written.
std::string GetMessageKey(ProxyContext& context, const std::string& arguments);

// {"fileName", "content"} of the message stored under "key", line ends "\n". Errors: 50006 for text
// that is not JSON; 50030 for a key that is not in the form keys are given out in, or that names no
// stored message; 50008 when the stored file cannot be read.
std::string GetMessageByKey(ProxyContext& context, const std::string& arguments);

// Keys are exactly 36 characters: lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12.
bool IsMessageKey(const std::string& key);

} // namespace TealProxy::ProxyFunctions
