/*
 * Converts a message the browser sends into another form without touching the open document.
 * Convert decodes armour through FormsMetaDataMessage and cuts the message out of surrounding
 * text, which it reports as "before" and "after". It then reformats the message through the engine
 * and rewraps the result with metadata or a binary header when the input had metadata or a header
 * is wanted.
 */
#include "operations/conversion/ConvertOperation.h"

#include "base/message/FormsMetaDataMessage.h"
#include "formsengine/Engine.h"
#include "operations/conversion/MessageArgument.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/ProxyContext.h"
#include "proxy/json/ProxyError.h"
#include "proxy/load/TemplateArgs.h"
#include "proxy/output/BinaryArmour.h"
#include "proxy/output/BinaryTemplate.h"

#include <tuple>

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

// Maps the format name to the engine's format letter; any other name throws kFormatFailed.
char EngineFormat(const std::string& format)
{
    if (format == "source") {
        return 't';
    }
    if (format == "xml") {
        return 'x';
    }
    if (format == "binary") {
        return 'b';
    }
    ProxyContext::ThrowError(ErrorCode::kFormatFailed, format);
}

} // namespace

std::string Convert(ProxyContext& context, const std::string& arguments)
{
    {
        // The braces end the spinner once the schemas are up to date, before the arguments are
        // read.
        ProxyProgressSpinner spinner(context);
        FE::UpdateSchemasIfNeeded(&spinner);
    }
    const JsonUtil::Value args = ParseArgumentsOr50006(arguments);
    const std::string format = JsonUtil::RequiredString(args, "format", "Reformat", __LINE__);
    const TemplateArgs type = ReadTemplateArgs(args);
    const char engineFormat = EngineFormat(format);
    const FE::MsgId id{StripBasicTemplateSuffix(type.identifier, type.basicTemplate), type.baseline,
                       type.basicTemplate};

    const IncomingMessage message =
        ReadIncomingMessage(JsonUtil::GetMemberConst(args, "message", "Reformat", __LINE__));
    // Armour is decoded with a header only for types whose binary form carries one.
    const bool inputHeader = message.armoured && type.isBinaryWithHeader;
    // A binary output gets a header unless binaryWithHeader is false.
    const bool outputHeader = format == "binary" && JsonUtil::GetBool(args, "binaryWithHeader", true);

    if (message.undecodable) {
        ProxyContext::ThrowError(ErrorCode::kBinaryDecode, "");
    }
    // The metadata block goes back in front of the text so the container can read it.
    FormsMetaDataMessage container(message.metadata + message.text);
    if (message.armoured && container.DecodeBinaryMessage(inputHeader) != 0) {
        ProxyContext::ThrowError(ErrorCode::kBinaryDecode, "");
    }
    const bool hadMetadata = container.HasAnyMetadata();
    std::string text = container.GetText();

    JsonUtil::Value result = JsonUtil::Value::object();
    // Surrounding text is searched for in plain text and in decoded packets with a header, while a
    // packet without one is taken whole. An empty body leaves the text as it was.
    if (!message.armoured || inputHeader) {
        std::string before;
        std::string body;
        std::string after;
        FE::ExtractBuffer(text.c_str(), &id, before, body, after, text.size(), message.armoured);
        if (!body.empty()) {
            text = body;
            container.SetText(body);
        }
        if (!before.empty()) {
            JsonUtil::SetString(result, "before", before);
        }
        // The line end the message itself ends with is no text after it.
        if (!after.empty() && after.find_first_not_of("\r\n") != std::string::npos) {
            JsonUtil::SetString(result, "after", after);
        }
    }

    if (engineFormat == 'b' && !IsBinaryTemplate(id.identifier, id.baseline, id.basicTemplate)) {
        // A text message has no binary form: its text inside a packet is no message at all.
        JsonUtil::ThrowBadArgument("format", "a text message has no binary form");
    }
    FE::RawHolder reformatted;
    bool emptyMandatory = false;
    try {
        // The second value reports whether mandatory fields were left empty. Only kNotFormattable
        // becomes an output error; every other engine exception passes on.
        std::tie(reformatted, emptyMandatory) = FE::ReformatMsg(id, FE::RawView(text), engineFormat);
    } catch (const FE::Exception& error) {
        if (error.Code() != FE::kNotFormattable) {
            throw;
        }
        ProxyContext::ThrowError(ErrorCode::kOutputFailed, error.Second());
    }
    if (!reformatted || reformatted->length == 0) {
        ProxyContext::ThrowError(ErrorCode::kOutputFailed, "");
    }
    std::string output(reformatted->View());
    // Metadata is rewritten when the input had any or a header is wanted. The type fields name the
    // target, VALIDITY is dropped, and the text is either encoded as a packet with a header or
    // written out with its metadata.
    if (hadMetadata || outputHeader) {
        container.SetText(output);
        container.SetMetadata("STANDARD", id.identifier);
        container.SetMetadata("BASELINE", id.baseline);
        container.SetMetadata("BASIC_TEMPLATE", id.basicTemplate);
        container.RemoveMetadata("VALIDITY");
        output = outputHeader ? container.EncodeBinaryMessage(id.baseline, id.basicTemplate)
                              : container.GetFullText(true);
        if (output.empty()) {
            ProxyContext::ThrowError(ErrorCode::kOutputFailed, "");
        }
    }
    AddMessageToJson(result, "message", output, format == "binary");
    JsonUtil::SetBool(result, "emptyMandatoryFields", emptyMandatory);
    return JsonUtil::Write(result);
}

} // namespace TealProxy::ProxyFunctions
