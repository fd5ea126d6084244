// changeFieldValue (a field's value, or with the path ["SOURCE"] the whole message text) and
// setMTFMessage (the whole message text).
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/FieldValidation.h"
#include "operations/edit/TreeEdits.h"
#include "operations/edit/TreeResult.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/definition/ArmouredMessage.h"
#include "proxy/document/DocumentSize.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"
#include "proxy/load/MessageArguments.h"

#include <optional>

namespace TealProxy::Operations {

namespace {

using Forms::Engine::MtfNode;
using ProxyFunctions::ChangeDo;
using ProxyFunctions::ChangeSourceDo;

// The whole message text of the document is replaced: its tree goes (the next operation that needs
// one parses the new text) into the new undo record, with the old text. The records before it stay:
// the tree they point into lives on in that record and is the document's again once it is undone. A
// VMF message's text view is its armoured packet: given back, the packet becomes the message,
// header and all; armour that holds no VMF packet is refused (50006) before anything changes.
void ReplaceDocumentText(ProxyContext& context, ProxyDocument& document, const std::string& text)
{
    FormsMetaDataMessage message = document.CopyMetaDataMessage();
    if (document.IsVmf() && IsArmouredBinaryMessage(text)) {
        message = FormsMetaDataMessage(ProxyFunctions::MessageFromFileBytes(text, true).text);
        if (message.DecodeBinaryMessage(true) != 0 || !message.IsBinary()) {
            ProxyContext::ThrowError(ErrorCode::kBadArgument, "message");
        }
    } else {
        message.SetText(text);
    }
    RequireReplacingTextSize(document, message.GetText());
    FormsMetaDataMessage old = document.CopyMetaDataMessage();
    document.SetMetaDataMessage(message);
    // Exchanged, not replaced: the old tree lives on in the record, so the hook that empties the
    // undo history for a tree that goes must not run.
    ProxyDocument::SharedMtfNode oldTree = document.ExchangeTree({});
    context.PushUndo(std::make_shared<ChangeSourceDo>(context, std::move(old), std::move(oldTree)));
}

// A message waiting for the browser's template pick (its text not empty) takes the text edits: the
// document open meanwhile stays as it was until the pick opens the message.
ProxyTemplate* PendingWithText(ProxyContext& context)
{
    ProxyTemplate* pending = context.CurrentTemplate().get();
    return pending && !pending->CopyMetaDataMessage().GetText().empty() ? pending : nullptr;
}

// Sets the field's value (an empty text clears it); true when the value changed. old receives the
// value before.
bool SetFieldValue(MtfNode* field, const std::string& value, std::optional<std::string>& old)
{
    if (const char* text = field->GetText()) {
        old = text;
    }
    field->SetText(value.empty() ? nullptr : value.c_str());
    return old ? *old != value : !value.empty();
}

} // namespace

std::string ChangeFieldValue(ProxyContext& context, const std::string& arguments)
{
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    const JsonUtil::Value& path = RequiredPath(*args, __FILE__, __LINE__);
    // On the source the value is the whole message text, taken as every road takes one.
    const std::string newValue = IsSourcePath(path, false)
                                     ? ProxyFunctions::WholeMessageText(*args, "newValue")
                                     : JsonUtil::GetString(*args, "newValue", "");
    const bool validate = JsonUtil::GetBool(*args, "validate", false);
    const int fieldPos = JsonUtil::GetInt(*args, "fieldPos", -1);
    const int compNo = JsonUtil::GetInt(*args, "compNo", -1);
    const bool excludeFromUndo = JsonUtil::GetBool(*args, "excludeFromUndo", false);

    ProxyDocument* document = context.CurrentDocument().get();
    ProxyTemplate* pending = PendingWithText(context);
    if (!document || (pending && IsSourcePath(path, false))) {
        if (pending && IsSourcePath(path, false)) {
            // The waiting message is measured as the document the pick makes of it.
            pending->ReplaceMessageText(newValue);
        }
        return "";
    }

    JsonUtil::Value reply = JsonUtil::Value::object();
    bool heldOtherwise = false; // the field holds its value otherwise than typed: the answer shows it
    // ["SOURCE"] names the whole message text, not an element.
    const bool wholeText = IsSourcePath(path, true);
    const ElementLookup found = wholeText ? ElementLookup{} : FindElement(*document, path, "path");
    MtfNode* field = wholeText ? nullptr : found.node ? found.node : document->Root();
    if (field) {
        // Only fields hold values; an expanded composite takes its value through its sub-fields.
        if (!field->HasText()) {
            ProxyContext::ThrowError(ErrorCode::kBadArgument, "path");
        }
        // Held as every save form writes it (a VMF number), which the answer's field shows.
        const std::string value = Forms::Engine::ValueAsWritten(document->GetMsgId(), field, newValue);
        heldOtherwise = value != newValue;
        RequireValueFits(*document, field, value);
        std::optional<std::string> old;
        const bool changed = SetFieldValue(field, value, old);
        if (validate) {
            ValidateFieldInto(*document, field, fieldPos, compNo, reply);
        }
        if (changed) {
            context.SetChanged(true);
            if (!excludeFromUndo) {
                context.PushUndo(std::make_shared<ChangeDo>(context, field, std::move(old)));
            }
        }
    } else if (wholeText) {
        ReplaceDocumentText(context, *document, newValue);
    } else {
        // An empty path in a message without elements: no field to change.
        ProxyContext::ThrowError(ErrorCode::kBadArgument, "path");
    }
    context.AddUndoStateToJson(reply);
    if (document->Root()) {
        TreeExpandOptions options;
        options.node = field;
        options.includeNode = heldOtherwise;
        AddTreeResult(*document, reply, options);
    }
    return JsonUtil::Write(reply);
}

std::string SetMtfMessage(ProxyContext& context, const std::string& arguments)
{
    ProxyDocument* document = context.CurrentDocument().get();
    ProxyTemplate* pending = document ? PendingWithText(context) : context.CurrentTemplate().get();
    if (!document && !pending) {
        return "";
    }
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    // A call without the text (a wrong name for it) is no empty text: refused as a null one is.
    if (!args || !JsonUtil::HasMember(*args, "message")) {
        JsonUtil::ThrowBadArgument("message");
    }
    const std::string text = ProxyFunctions::WholeMessageText(*args, "message");
    if (!pending) {
        ReplaceDocumentText(context, *document, text);
    } else {
        // The waiting message is measured as the document the pick makes of it.
        context.PushUndo(std::make_shared<ChangeSourceDo>(context, pending->ReplaceMessageText(text)));
    }
    JsonUtil::Value reply = JsonUtil::Value::object();
    return AnswerEdit(context, reply);
}

} // namespace TealProxy::Operations
