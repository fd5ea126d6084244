// Text and path helpers of the front end: percent-decoding and -encoding, trimming, joining and
// splitting paths, and the readable form of run-time type names.
#pragma once

#include <string>
#include <vector>

namespace TealProxy {

// Percent-decodes in place. A '%' not followed by two hexadecimal digits stays; a decoded '%' is
// never decoded again ("%2541" -> "%41").
void UrlDecode(std::string& text);

// Every byte that is not an ASCII letter or digit becomes '%' and two lower-case hexadecimal digits.
std::string UrlEncode(const std::string& text);

// Removes white space (space, \t, \n, \v, \f, \r) on the left (mode 1), the right (2) or both (3);
// other modes change nothing.
void Trim(std::string& text, int mode);

// Appends the components to out, separated by '/' (none before the first), each converted from
// UTF-8 to the default code page.
void JoinPath(std::string& out, const std::vector<std::string>& components);

// Splits at every '/' and '\\', keeping empty components: "/a//b" -> "", "a", "", "b".
std::vector<std::string> SplitPath(const std::string& path);

// A readable type name: typeid names are demangled ("St13runtime_error" -> "std::runtime_error"),
// and a leading "class " is removed. Anything that cannot be read comes back unchanged.
std::string StripClassPrefix(const std::string& typeName);

} // namespace TealProxy
