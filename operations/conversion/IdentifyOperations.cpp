/*
 * Answers identification requests on a message text without changing the open document. Identify
 * lists every message type the engine proposes, or only the best one with bestMatch.
 * LocateFormattedMessage splits a text into the part before the message, the message and the part
 * after, and IsBinaryType asks whether a named type is binary. Each handler parses its arguments
 * first and answers with JSON text.
 */
#include "operations/conversion/IdentifyOperations.h"

#include "formsengine/Engine.h"
#include "operations/conversion/MessageArgument.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/ProxyContext.h"
#include "proxy/definition/ArmouredMessage.h"
#include "proxy/json/ProxyError.h"
#include "proxy/load/MessageArguments.h"
#include "proxy/load/TemplateArgs.h"
#include "proxy/output/BinaryTemplate.h"

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

// The engine asks for a second look at the body when the message sits inside other text.
constexpr int kMessageEmbedded = 20001;

// Appends one object naming a message type to the result array.
void AddIdentification(JsonUtil::Value& array, const FE::MsgId& id)
{
    JsonUtil::Value& entry = JsonUtil::AddNode(array, nullptr, JsonUtil::NodeKind::Object);
    JsonUtil::SetString(entry, "basicTemplate", id.basicTemplate);
    JsonUtil::SetString(entry, "baseline", id.baseline);
    JsonUtil::SetString(entry, "identifier", id.identifier);
}

FE::MsgIdHolder BestMatch(ProxyContext& context, const IncomingMessage& message)
{
    FE::SchemaReference reference;
    int code = 0;
    FE::MsgIdHolder best;
    std::tie(best, std::ignore, std::ignore) = FE::IdentifyAndValidateMsg(
        FE::RawView(message.text), FE::kCheckAll, reference, code, message.armoured);
    // A match is kept unless the engine reports the message as embedded, and text starting with an
    // XML declaration is never cut out of its surroundings.
    if ((best && code != kMessageEmbedded) || StartsWithXmlDeclaration(message.text)) {
        return best;
    }
    std::string body;
    // The cut uses the first match, which may be null, and writes the surrounding text into the
    // context's before and after texts.
    FE::ExtractBuffer(message.text.c_str(), best.Get(), context.TextBefore(), body, context.TextAfter(),
                      message.text.size(), message.armoured);
    // A second pass runs only when a body was found that differs from the whole text, and its
    // result replaces the first even when it finds nothing.
    if (!body.empty() && body != message.text) {
        code = 0;
        std::tie(best, std::ignore, std::ignore) =
            FE::IdentifyAndValidateMsg(FE::RawView(body), FE::kCheckAll, reference, code, message.armoured);
    }
    return best;
}

} // namespace

std::string Identify(ProxyContext& context, const std::string& arguments)
{
    {
        ProxyProgressSpinner spinner(context);
        FE::UpdateSchemasIfNeeded(&spinner);
    }
    const JsonUtil::Value args = ParseArgumentsOr50006(arguments);
    const bool bestMatch = JsonUtil::GetBool(args, "bestMatch", false);
    const IncomingMessage message =
        ReadIncomingMessage(JsonUtil::GetMemberConst(args, "message", "Identify", __LINE__));

    JsonUtil::Value result = JsonUtil::Value::array();
    // The array holds at most one entry here, and none when no type fits.
    if (bestMatch) {
        if (const FE::MsgIdHolder best = BestMatch(context, message)) {
            AddIdentification(result, *best);
        }
    } else {
        // Without bestMatch the candidates come from IdentifyMsg alone, with no validation and no
        // body extraction.
        FE::SchemaReference reference;
        if (const FE::MessageIdListHolder candidates =
                FE::IdentifyMsg(FE::RawView(message.text), reference)) {
            for (const FE::MsgId& id : candidates->ids) {
                AddIdentification(result, id);
            }
        }
    }
    return JsonUtil::Write(result);
}

std::string LocateFormattedMessage(ProxyContext& /*context*/, const std::string& arguments)
{
    const JsonUtil::Value args = ParseArgumentsOr50006(arguments);
    const IncomingText incoming = ReadIncomingText(
        JsonUtil::GetMemberConst(args, "message", "Identify", __LINE__), "message", IncomingForm::CodePage);
    std::string before;
    std::string body;
    std::string after;
    if (const std::optional<ArmouredParts>& parts = incoming.armour) {
        // The metadata block stays with the text before, so nothing the browser sent is lost.
        before = parts->metadata + parts->before;
        after = parts->after;
        // The armour is rebuilt from its markers around the body, and the body line is left out
        // when it is empty.
        body = std::string(kArmourBegin) + "\n" + (parts->body.empty() ? "" : parts->body + "\n") +
               std::string(kArmourEnd);
    } else if (!incoming.text.empty()) {
        const std::string& text = incoming.text;
        FE::ExtractBuffer(text.c_str(), nullptr, before, body, after, text.size(), false);
    }
    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::SetString(result, "before", before);
    JsonUtil::SetString(result, "body", body);
    JsonUtil::SetString(result, "after", after);
    return JsonUtil::Write(result);
}

std::string IsBinaryType(ProxyContext& /*context*/, const std::string& arguments)
{
    const JsonUtil::Value args = ParseArgumentsOr50006(arguments);
    const std::string basicTemplate = JsonUtil::RequiredString(args, "basicTemplate", "Identify", __LINE__);
    const std::string baseline = JsonUtil::RequiredString(args, "baseline", "Identify", __LINE__);
    // The identifier loses its basic template suffix before the lookup, as in Convert.
    const std::string identifier = StripBasicTemplateSuffix(
        JsonUtil::RequiredString(args, "identifier", "Identify", __LINE__), basicTemplate);
    JsonUtil::Value result = JsonUtil::Value::object();
    // An engine exception from the lookup marks the type as unknown and is answered with an empty
    // object.
    try {
        JsonUtil::SetBool(result, "isBinary", IsBinaryTemplate(identifier, baseline, basicTemplate));
    } catch (const FE::Exception&) {
        return "{}";
    }
    return JsonUtil::Write(result);
}

} // namespace TealProxy::ProxyFunctions
