// The API operation generatePdf: the current message printed as a PDF file in the session's
// temporary folder, which the front end serves under "zul/pdf/<name>". The work happens in a
// private subfolder of it (0700, files 0600) that is removed afterwards; only the finished PDF is
// moved into the session folder. Calls of one engine run one after another.
#pragma once

#include "base/mtf/MtfNode.h"
#include "readmode/ReadModeOptions.h"

#include <filesystem>
#include <string>

namespace TealProxy {
class MsgDefHelper;
namespace ProxyFunctions {
class ProxyContext;
}
} // namespace TealProxy

namespace TealProxy::ReadMode {

// The PDF file's name for a base name: its last path component with "\" made "_" and every "+"
// removed, the extension replaced by ".pdf" (added when there is none); "message.pdf" when nothing
// usable is left.
std::string PdfFileName(const std::string& baseName);

// Prints the tree (null: an empty message) into "<workFolder>/<PdfFileName(baseName)>", replacing
// an older file of that name, and answers {"uri":"zul/pdf/<percent-encoded name>"}, or "" when the
// converter reported success without writing a file. Any failure before the PDF is moved into
// place is raised as application error 50026 with the failure's text as the cause; a failed move is
// raised as the file-system error it is.
std::string generatePdfDocument(Forms::Engine::MtfNode* root, MsgDefHelper& document,
                                const ReadModeOptions& options, const std::filesystem::path& workFolder,
                                const std::string& baseName);

// "" without a document; otherwise generatePdfDocument for the document under the current file
// name, or the message identifier when there is none. The arguments are not read.
std::string GeneratePdf(ProxyFunctions::ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::ReadMode
