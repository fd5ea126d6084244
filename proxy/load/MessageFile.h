// Reading a message file named by the browser: regular files only, up to a size limit, so that a
// device, a pipe or a huge file can neither hang the engine nor exhaust its memory.
#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace TealProxy::ProxyFunctions {

// Engine/MaxMessageFileSize (megabytes, default 64).
std::uint64_t MessageFileSizeLimit();

// The bytes of a file a browser named, read the one way every such read takes: checked and opened
// at once (OpenAllowed, which raises 50028 where the check refuses) and read through that
// descriptor as ReadMessageFile reads, the open without blocking, so that a FIFO or a device is
// refused at once.
std::string ReadBrowserFile(const std::string& path, std::uint64_t limit);

// The whole file as bytes. A path that is not a regular file, is larger than the limit or cannot
// be read logs "Unable to load file: <name>. (<why>)" and raises error 50008 with the reason as cause.
std::string ReadMessageFile(const std::string& path, std::uint64_t limit);
// The same for a file already opened (an invalid descriptor: the open failed, errno says why);
// path names it in the log.
std::string ReadMessageFile(const UniqueFd& file, const std::string& path, std::uint64_t limit);

// The text of a message file's bytes as the document opens it (TextConversion::DecodeTextFile: a
// byte-order mark dropped, UTF-16 decoded, a lone carriage return a line end). Bytes that are no
// text it can read surely raise error 50008 with the problem and its line as cause.
std::string MessageFileText(std::string_view bytes);

} // namespace TealProxy::ProxyFunctions
