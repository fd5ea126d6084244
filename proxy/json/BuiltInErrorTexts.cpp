/*
 * Supplies the error text of a numeric code. A text found through LookupErrorTextByCode comes
 * first, and the built-in table below is used only when that lookup has none. The table pairs
 * ErrorCode constants with one sentence each, and BuiltInErrorText searches it in order, giving
 * nullptr for a code it lacks. ErrorTextOfCode reports whether either source had a text and, when
 * one did, fills the caller's string with it.
 */
#include "proxy/json/BuiltInErrorTexts.h"

#include "proxy/json/ErrorTexts.h"
#include "proxy/json/ProxyError.h"

#include <algorithm>
#include <iterator>

namespace TealProxy {
namespace {

// One table row: a code and a string literal, so the text outlives every caller and the returned
// pointer stays valid.
struct CodeText
{
    int code;
    const char* text;
};

// Each text says what failed; the cause the raiser gives (an argument, a file name, the reason)
// follows it as " Reason: <cause>".
constexpr CodeText kTexts[] = {
    {ErrorCode::kUnknownOperation, "The server has no operation of this name."},
    {ErrorCode::kImportFailed, "The schema package could not be imported."},
    {ErrorCode::kTemplatePath,
     "The template's file could not be found, or the file name is too short to tell its format."},
    {ErrorCode::kFormatFailed, "The output format is not known."},
    {ErrorCode::kBadArgument, "An argument of the operation is missing or cannot be used."},
    {ErrorCode::kOutputFailed, "The message could not be written in the requested format."},
    {ErrorCode::kReadFile, "The file could not be read."},
    {ErrorCode::kWriteFile, "The file could not be written."},
    {ErrorCode::kNoMessageText, "There is no message text to open."},
    {ErrorCode::kTemplateOperation, "The template operation could not be carried out."},
    {ErrorCode::kUnknownTemplate, "No template of this identification is installed."},
    {ErrorCode::kEmptyMessage, "The message to open is empty."},
    {ErrorCode::kFileOperation, "The operation is not allowed here, or its file operation failed."},
    {ErrorCode::kLoadContents, "The contents could not be loaded into the message."},
    {ErrorCode::kDocumentNotFormattable,
     "The message cannot be formatted as it is: correct its errors first."},
    {ErrorCode::kSearchPattern, "The search pattern is not a valid regular expression."},
    {ErrorCode::kExportTemplate, "The user template could not be exported."},
    {ErrorCode::kValidation, "The validation could not be carried out."},
    {ErrorCode::kCustomModeXml, "The custom-mode view could not be built from the message."},
    {ErrorCode::kCustomModeXsl, "The custom-mode stylesheet could not be applied."},
    {ErrorCode::kJsonCache, "The template's stored tree could not be read."},
    {ErrorCode::kPdf, "The PDF could not be made."},
    {ErrorCode::kSchemaCommit, "The schema changes could not be committed."},
    {ErrorCode::kRelativePath, "The path is not open to file operations here."},
    {ErrorCode::kMessageKey, "The message could not be kept for download."},
    {ErrorCode::kMessageByKey, "No message is kept under this download key."},
    {ErrorCode::kBinaryDecode, "The binary message could not be decoded."},
    {ErrorCode::kDocumentTooLarge,
     "The message would be larger than a document may be: nothing was changed."},
};

} // namespace

// Linear search in table order: with a duplicate code the first row would win, and an unknown code
// gives nullptr.
const char* BuiltInErrorText(int code)
{
    const auto* found = std::find_if(std::begin(kTexts), std::end(kTexts),
                                     [code](const CodeText& entry) { return entry.code == code; });
    return found == std::end(kTexts) ? nullptr : found->text;
}

bool ErrorTextOfCode(int code, std::string& text)
{
    // Asked first, so a text the lookup finds overrides the built-in one for the same code.
    if (LookupErrorTextByCode(code, text)) {
        return true;
    }
    // False is returned only when neither source knows the code.
    if (const char* builtIn = BuiltInErrorText(code)) {
        text = builtIn;
        return true;
    }
    return false;
}

} // namespace TealProxy
