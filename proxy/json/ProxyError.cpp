// The JSON error objects of application and forms-engine errors.
#include "proxy/json/ProxyError.h"

#include "base/engine/EngineException.h"
#include "proxy/json/BuiltInErrorTexts.h"
#include "proxy/json/JsonUtil.h"
#include "proxy/json/ProxyException.h"

namespace TealProxy {

namespace {

// Looks the code's text up through ErrorTextOfCode and appends the reason only when a text was
// found. For example, a found text T with reason "message" gives "T Reason: message", and an empty
// reason leaves T alone.
std::string MessageText(int lookupCode, const std::string& reason)
{
    std::string text;
    if (!ErrorTextOfCode(lookupCode, text)) {
        return kUnexpectedErrorText; // no reason appended to the fallback
    }
    if (!reason.empty()) {
        text += " Reason: " + reason;
    }
    return text;
}

// Builds a fresh object, so SetString's appending can give no duplicate names. The members come
// out in this order, with the message written twice, as errorMessage and as errorText.
std::string ErrorObject(const std::string& message, int code, const std::string& cause,
                        const std::string& argument)
{
    JsonUtil::Value object = JsonUtil::Value::object();
    JsonUtil::SetString(object, "errorMessage", message);
    JsonUtil::SetInt(object, "errorCode", code);
    JsonUtil::SetString(object, "errorText", message);
    JsonUtil::SetString(object, "cause", cause);
    JsonUtil::SetString(object, "argument", argument);
    return JsonUtil::Write(object);
}

} // namespace

std::string MakeProxyErrorJson(int code, const std::string& cause)
{
    // With no separate argument, the cause also fills the argument member.
    return ErrorObject(MessageText(code, cause), code, cause, cause);
}

std::string MakeEngineErrorJson(int engineCode, const std::string& engineMessage)
{
    // Only kEngineNotInstalled keeps its own number, and every other engine code is reported as
    // 500. The text is still looked up by the engine's own number: engine code 123 gives errorCode
    // 500 and the text of 123.
    const int code = engineCode == ErrorCode::kEngineNotInstalled ? engineCode : ErrorCode::kEngineOther;
    return ErrorObject(MessageText(engineCode, engineMessage), code, engineMessage, "");
}

void ThrowProxyError(int code, const std::string& cause)
{
    throw ProxyException(MakeProxyErrorJson(code, cause));
}

void ThrowProxyError(int code, const std::string& cause, const std::string& argument)
{
    // The cause may say more than the argument name, so the two are passed apart here, unlike in
    // MakeProxyErrorJson.
    throw ProxyException(ErrorObject(MessageText(code, cause), code, cause, argument));
}

void ThrowEngineError(const Forms::Engine::Exception& e)
{
    throw ProxyException(MakeEngineErrorJson(e.Code(), e.Message()));
}

} // namespace TealProxy
