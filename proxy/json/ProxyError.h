// Building and raising the JSON error object of an application error or of a forms-engine error.
#pragma once

#include <string>

namespace Forms::Engine {
class Exception;
}

namespace TealProxy {

// The application error codes the operations raise (texts come from the error-text file, else
// from the program's own English texts, BuiltInErrorTexts.h).
namespace ErrorCode {
inline constexpr int kUnknownOperation = 50000;
inline constexpr int kImportFailed = 50002;
inline constexpr int kTemplatePath = 50004;
inline constexpr int kFormatFailed = 50005;
inline constexpr int kBadArgument = 50006;
inline constexpr int kOutputFailed = 50007;
inline constexpr int kReadFile = 50008;
inline constexpr int kWriteFile = 50009;
inline constexpr int kNoMessageText = 50010;
inline constexpr int kTemplateOperation = 50011;
inline constexpr int kUnknownTemplate = 50012;
inline constexpr int kEmptyMessage = 50013;
inline constexpr int kFileOperation = 50014;
inline constexpr int kLoadContents = 50016;
inline constexpr int kDocumentNotFormattable = 50018;
inline constexpr int kSearchPattern = 50019;
inline constexpr int kExportTemplate = 50020;
inline constexpr int kValidation = 50021;
inline constexpr int kCustomModeXml = 50022;
inline constexpr int kCustomModeXsl = 50023;
inline constexpr int kJsonCache = 50024;
inline constexpr int kPdf = 50026;
inline constexpr int kSchemaCommit = 50027;
inline constexpr int kRelativePath = 50028;
inline constexpr int kMessageKey = 50029;
inline constexpr int kMessageByKey = 50030;
inline constexpr int kBinaryDecode = 50031;
inline constexpr int kDocumentTooLarge = 50032;
// Forms-engine errors: this number passes to the browser as it is, every other becomes 500.
inline constexpr int kEngineNotInstalled = 40056;
inline constexpr int kEngineOther = 500;
} // namespace ErrorCode

// Shown when a code has no text, neither in the error-text table nor built in.
inline constexpr const char* kUnexpectedErrorText =
    "Unexpected error from server. Please check the application log file.";

// The compact error object of a numbered error: the code's text (file or built-in; + " Reason: " + cause when
// the code has a text and the cause is not empty), the code, the text again, the cause twice.
std::string MakeProxyErrorJson(int code, const std::string& cause);
// The compact error object of a forms-engine error: code 40056 stays, any other becomes 500; the
// text is looked up by the engine's own number; cause is the engine's message, argument "".
std::string MakeEngineErrorJson(int engineCode, const std::string& engineMessage);

// Throw TealProxy::ProxyException carrying the object above.
[[noreturn]] void ThrowProxyError(int code, const std::string& cause);
// The same with the argument named apart from a cause that says more ("newValue, character 3: ...").
[[noreturn]] void ThrowProxyError(int code, const std::string& cause, const std::string& argument);
[[noreturn]] void ThrowEngineError(const Forms::Engine::Exception& e);

} // namespace TealProxy
