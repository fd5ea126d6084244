// The common part of the records and those that swap texts: a field value, the fields of one
// replace-all and the message text.
#include "operations/edit/ChangedField.h"
#include "operations/edit/TreeResult.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"

namespace TealProxy::ProxyFunctions {

using Forms::Engine::MtfNode;

// Marks the document changed, then adds the context's undo state and this record's collect flag to
// the answer and writes it out as one JSON text.
std::string ToggleRecord::Finish(JsonUtil::Value& answer) const
{
    // An undone or redone edit changes the document as much as the edit did.
    Context().SetChanged(true);
    Context().AddUndoStateToJson(answer);
    AddCollectFlagToJson(answer);
    return JsonUtil::Write(answer);
}

// out must hold a JSON object's text that is still open, with no closing brace; the undo state and
// collect flag are built as a separate object, their members appended to out, and then the object
// is closed.
std::string ToggleRecord::Finish(std::string& out) const
{
    Context().SetChanged(true);
    JsonUtil::Value tail = JsonUtil::Value::object();
    Context().AddUndoStateToJson(tail);
    AddCollectFlagToJson(tail);
    Operations::AppendMembers(out, tail);
    out += '}';
    // The text is moved out, so the caller's string is left moved-from.
    return std::move(out);
}

// Null when the context has no current document.
ProxyDocument* ToggleRecord::Document() const
{
    return Context().CurrentDocument().get();
}

// oldValue is the text to restore; nullopt stands for a field that had no text at all, and SetText
// then gets a null pointer.
ChangeDo::ChangeDo(ProxyContext& context, MtfNode* field, std::optional<std::string> oldValue)
    : ToggleRecord(context, "valueChanged"), field_(field), value_(std::move(oldValue))
{
}

// The field's text and value_ are swapped, so one record serves both undo and redo: with the field
// at "A" and value_ "B", a toggle leaves the field at "B" and value_ at "A", and the next toggle
// reverses that.
std::string ChangeDo::Toggle()
{
    std::optional<std::string> current;
    if (const char* text = field_->GetText()) {
        current = text;
    }
    // The current text is copied before SetText, since after it the old text can no longer be read
    // from the field.
    field_->SetText(value_ ? value_->c_str() : nullptr);
    value_ = std::move(current);

    JsonUtil::Value answer = JsonUtil::Value::object();
    JsonUtil::SetString(answer, "command", Tip());
    JsonUtil::SetString(answer, "object", Forms::Engine::NodeIdText(field_));
    // "value" is left out when the field ends up with no text or an empty one.
    if (const char* text = field_->GetText(); text && *text) {
        JsonUtil::SetCString(answer, "value", text);
    }
    return Finish(answer);
}

ReplaceAllDo::ReplaceAllDo(ProxyContext& context, std::vector<Field> fields)
    : ToggleRecord(context, "replaceAll"), fields_(std::move(fields))
{
}

// Each field is swapped as in ChangeDo, in vector order, and each is listed in the "message" array
// in that same order.
std::string ReplaceAllDo::Toggle()
{
    JsonUtil::Value answer = JsonUtil::Value::object();
    JsonUtil::SetString(answer, "command", Tip());
    JsonUtil::Value& changed = JsonUtil::AddNode(answer, "message", JsonUtil::NodeKind::Array);
    for (Field& field : fields_) {
        std::optional<std::string> current;
        if (const char* text = field.node->GetText()) {
            current = text;
        }
        field.node->SetText(field.value ? field.value->c_str() : nullptr);
        field.value = std::move(current);
        Operations::AppendChangedField(changed, field.node);
    }
    // Ghost items are reset once, after every field is swapped, and only when a document is open.
    if (ProxyDocument* document = Document()) {
        document->ResetGhostItems();
    }
    return Finish(answer);
}

ChangeSourceDo::ChangeSourceDo(ProxyContext& context, std::string oldText)
    : ToggleRecord(context, "valueChanged"), text_(std::move(oldText))
{
}

ChangeSourceDo::ChangeSourceDo(ProxyContext& context, FormsMetaDataMessage oldMessage,
                               Forms::Engine::SharedMtfNode oldTree)
    : ToggleRecord(context, "valueChanged"), message_(std::move(oldMessage)), tree_(std::move(oldTree))
{
}

// The first matching case wins. With a document and a stored message, the message and the tree are
// swapped. Without a stored message, a pending template's text is swapped, even when a document is
// open. Otherwise the document's text is swapped. When none of these apply, the answer carries no
// "value".
std::string ChangeSourceDo::Toggle()
{
    JsonUtil::Value answer = JsonUtil::Value::object();
    JsonUtil::SetString(answer, "command", Tip());
    JsonUtil::SetString(answer, "object", "SOURCE");
    if (ProxyDocument* document = Document(); document && message_) {
        FormsMetaDataMessage current = document->CopyMetaDataMessage();
        document->SetMetaDataMessage(*message_);
        message_ = std::move(current);
        // ExchangeTree gives back the tree it replaced, and that tree is kept for the next toggle.
        tree_ = document->ExchangeTree(std::move(tree_));
        document->ResetGhostItems();
        JsonUtil::SetString(answer, "value", document->Message().GetText());
    } else if (ProxyTemplate* pending = Context().CurrentTemplate().get(); !message_ && pending) {
        // The text of a message waiting for its template, while the document open before stays.
        text_ = pending->ReplaceMessageText(text_);
        JsonUtil::SetString(answer, "value", pending->CopyMetaDataMessage().GetText());
    } else if (document) {
        text_ = document->ReplaceMessageText(text_);
        JsonUtil::SetString(answer, "value", document->Message().GetText());
    }
    return Finish(answer);
}

} // namespace TealProxy::ProxyFunctions
