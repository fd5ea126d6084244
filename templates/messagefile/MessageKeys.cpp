#include "templates/messagefile/MessageKeys.h"

#include "base/text/TextDecoding.h"
#include "platform/RandomNames.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"
#include "proxy/output/DocumentDownload.h"

#include <filesystem>

namespace TealProxy::ProxyFunctions {

namespace {

namespace fs = std::filesystem;

// The file name the message is stored under: the last component of the current file name only,
// so a name from the browser never leads out of the key folder; ".tlx" for a VMF message, whose
// stored text is armoured. "" (no usable name) makes the write fail.
std::string StoredFileName(ProxyContext& context, const std::string& currentName)
{
    std::string name = fs::path(currentName).filename().string();
    if (name == "." || name == "..") {
        return "";
    }
    const auto& document = context.CurrentDocument();
    if (!name.empty() && document && document->IsVmf()) {
        name = fs::path(name).replace_extension(".tlx").string();
    }
    return name;
}

// The first regular file of the folder (symbolic links are not followed); the folder itself when
// there is none, which the read then refuses.
fs::path FirstRegularFile(const fs::path& folder)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            return entry.path();
        }
    }
    return folder;
}

} // namespace

bool IsMessageKey(const std::string& key)
{
    if (key.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string GetMessageKey(ProxyContext& context, const std::string& /*arguments*/)
{
    std::string fileName;
    std::string text;
    try {
        GetDocumentWithEncodedBinaryContent(context, fileName, text);
    } catch (const std::exception&) {
        ProxyContext::ThrowError(ErrorCode::kMessageKey, "");
    }
    text = TextConversion::NormaliseLineEnds(text);

    const std::string key = NewGuidString();
    const fs::path folder = context.TempDir() / key;
    fs::create_directory(folder);
    WriteFileText(JoinPathPair(folder.string(), StoredFileName(context, fileName)), text);

    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::SetString(result, "key", key);
    return JsonUtil::Write(result);
}

std::string GetMessageByKey(ProxyContext& context, const std::string& arguments)
{
    const JsonUtil::Value args = ParseArgumentsOr50006(arguments);
    const std::string key = JsonUtil::RequiredString(args, "key", "GetMessage", __LINE__);
    if (!IsMessageKey(key)) {
        ProxyContext::ThrowError(ErrorCode::kMessageByKey, "");
    }
    const fs::path folder = context.TempDir() / key;
    if (!fs::exists(folder)) {
        ProxyContext::ThrowError(ErrorCode::kMessageByKey, "");
    }
    const fs::path file = FirstRegularFile(folder);
    const std::string content = ReadFileText(file.string(), false);

    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::SetString(result, "fileName", file.filename().string());
    JsonUtil::SetString(result, "content", content);
    return JsonUtil::Write(result);
}

} // namespace TealProxy::ProxyFunctions
