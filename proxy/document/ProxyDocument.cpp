// The document: construction, the open step, the read-only rule, ghost items and help paths.
#include "proxy/document/ProxyDocument.h"

#include "formsengine/catalogue/Catalogue.h"
#include "proxy/FileAccess.h"
#include "proxy/document/SchemaReferenceJson.h"
#include "proxy/document/ValidationErrorsJson.h"
#include "proxy/json/ProxyError.h"
#include "proxy/tree/ApplyDefaultValues.h"

#include <optional>
#include <vector>

namespace TealProxy {

using namespace Forms::Engine;

namespace {

// The error number that the open step looks for in the parse or validation errors; any error with
// it adds hasCorrectedFieldDescriptors to the reply.
constexpr int kCorrectedDescriptors = 13;

} // namespace

// Read-only only when the READONLY metadata exists and equals "YES" exactly; an absent entry or
// "yes" gives false.
bool IsReadOnlyMessage(const FormsMetaDataMessage& message)
{
    return message.HasMetadata("READONLY") && message.GetMetadata("READONLY") == "YES";
}

// True when any error in the list has number 4, 8 or 28; a null list gives false. OpenWithDefaults
// parses a second time only after one of these.
bool HasReparseError(const _MSG_ERRORCODE_LIST_T* errors)
{
    for (const _MSG_ERRORCODE_LIST_T* e = errors; e; e = e->next) {
        if (e->errorNumber == 4 || e->errorNumber == 8 || e->errorNumber == 28) {
            return true;
        }
    }
    return false;
}

// A prefix test: rfind from position 0 matches only at the very start, so leading blanks make it
// false.
bool StartsWithXmlMarker(const std::string& text)
{
    return text.rfind("<?xml", 0) == 0;
}

// The view's noDefaults flag doubles as the template-manager flag, so it is given here already.
ProxyDocument::ProxyDocument(TemplateEntryHolder templateEntry, const VariableMap* variables,
                             bool updateUsage, bool /*noDefaults*/)
    : MsgDefHelper(std::move(templateEntry), variables, true)
{
    // The document without a message: the base is built with the template-manager flag true, and
    // nothing is decoded.
    Init(updateUsage, true, false, false);
}

ProxyDocument::ProxyDocument(TemplateEntryHolder templateEntry, const FormsMetaDataMessage& message,
                             const VariableMap* variables, bool updateUsage, bool /*noDefaults*/,
                             bool decodeBinary, bool binaryWithHeader)
    : MsgDefHelper(std::move(templateEntry), variables, false), message_(message)
{
    Init(updateUsage, false, decodeBinary, binaryWithHeader);
}

ProxyDocument::ProxyDocument(TemplateEntryHolder templateEntry, const FormsMetaDataMessage& message,
                             const VariableMap* variables, bool updateUsage, bool noDefaults)
    : ProxyDocument(std::move(templateEntry), message, variables, updateUsage, noDefaults, false, false)
{
}

ProxyDocument::~ProxyDocument() = default;

void ProxyDocument::Init(bool updateUsage, bool templateManager, bool decodeBinary, bool binaryWithHeader)
{
    // Decoding comes first and throws before the section names or the template usage are touched,
    // so a message that fails to decode changes no record.
    if (decodeBinary && message_.DecodeBinaryMessage(binaryWithHeader) != 0) {
        ThrowProxyError(ErrorCode::kBinaryDecode, "");
    }
    (void)templateManager; // given to the view's constructor as its noDefaults flag
    if (const MtfTemplate* settings = GetTemplateSettings()) {
        SectionNames().LoadCustomNames(settings->GetSetSettings());
    }
    // The last use of a template is one record for the whole installation: a server's browsers
    // are unknown people, and none of them may change what every user sees, nor rewrite the
    // record at every message they open.
    if (updateUsage && !ProxyFunctions::LimitedFileAccess()) {
        // Only with unlimited file access does opening rewrite the template's last-use record.
        UpdateMtfTemplateUsage(GetTemplateId());
    }
}

std::string ProxyDocument::ReplaceMessageText(const std::string& text)
{
    // The tree is left as it is; the old text is handed back so the caller can put it back.
    std::string old = message_.GetText();
    message_.SetText(text);
    return old;
}

// The callback runs only when an existing tree gives way to a different one. The kept size is
// dropped on every call, so the next measure is a whole one.
void ProxyDocument::SetTree(SharedMtfNode tree)
{
    // Without a tree (its text was replaced) nothing points into one: a tree read from the text
    // costs the history nothing.
    if (treeReplaced_ && tree_.Get() != nullptr && tree.Get() != tree_.Get()) {
        treeReplaced_();
    }
    tree_ = std::move(tree);
    keptSize_.reset();
}

bool ProxyDocument::IsReadOnly() const
{
    return IsReadOnlyMessage(message_);
}

void ProxyDocument::TakeTree(MtfNodeList tree)
{
    // Takes over the list's nodes. Unlike SetTree, this neither runs the callback nor drops the
    // kept size.
    tree_.Reset(tree.release());
}

void ProxyDocument::CompleteDocumentTree()
{
    // The first node may change when an entry is linked in front of it.
    MtfNode* first = tree_.Detach();
    try {
        CompleteTree(first);
    } catch (...) {
        tree_.Reset(first);
        throw;
    }
    tree_.Reset(first);
}

// Builds the tree only when the document has none, then writes the reply into result as one JSON
// object: head's members, then "error", then the other members. Another call on a document that
// has a tree rebuilds only the reply.
std::string ProxyDocument::OpenWithDefaults(std::string& result, bool forceDefaults, bool instantiateAll,
                                            bool templateManager, SharedMtfNode tree,
                                            SharedErrorCodeList errors, int code, bool isBinary)
{
    // The error list goes straight into text, between the members before it (head) and those after.
    JsonUtil::Value head = JsonUtil::Value::object();
    std::optional<std::string> errorList;
    JsonUtil::Value reply = JsonUtil::Value::object();
    const MsgId msgId = GetMsgId();
    const MtfTemplate* settings = GetTemplateSettings();

    if (!tree_) {
        // A template-manager document starts from a copy of the template's tree, else from a new
        // tree. Defaults are applied to the copy unless the templateManager argument is set.
        if (TemplateManager()) {
            if (settings && settings->GetTree()) {
                TakeTree(settings->CopyTree());
                if (instantiateAll) {
                    CompleteDocumentTree();
                }
                if (!templateManager) {
                    MtfTree walk(tree_.Get());
                    ApplyDefaultValues(*this, walk, forceDefaults);
                }
            } else {
                TakeTree(BuildNewTree(instantiateAll));
            }
            parseCode_ = 0;
        } else {
            textBeforeParsing_ = message_.GetText();
            // A tree handed in is used only with code 0; otherwise the kept text is parsed, and
            // the errors handed in give way to the parse's.
            if (code == 0 && tree) {
                tree_ = std::move(tree);
                parseCode_ = 0;
            } else {
                auto [parseErrors, parseTree, kind, parseCode] =
                    ParseMsg(msgId, 0, 0, 0, RawView(textBeforeParsing_), false, isBinary);
                (void)kind;
                errors = parseErrors;
                tree_ = parseTree;
                parseCode_ = parseCode;
                if (tree_) {
                    // Opened with its template the message is checked as an identified one is:
                    // text, XML and binary forms report the same errors.
                    errors = ValidateBuffer(msgId, kCheckAll, 0, 0, RawView(textBeforeParsing_), true, true);
                }
            }
        }
        // Still no tree: after a reparse error, a text not starting with "<?xml" is parsed again
        // with the flag before isBinary set and isBinary false. A binary message without a reparse
        // error does not add unableToParseMessage.
        if (!tree_) {
            if (HasReparseError(errors.Get()) && !StartsWithXmlMarker(message_.GetText())) {
                const std::string text = message_.GetText();
                auto [parseErrors, parseTree, kind, parseCode] =
                    ParseMsg(msgId, 0, 0, 0, RawView(text), true, false);
                (void)kind;
                if (parseTree) {
                    tree_ = parseTree;
                    errors = parseErrors;
                    parseCode_ = parseCode;
                } else {
                    JsonUtil::SetBool(head, "unableToParseMessage", true);
                }
            } else if (!isBinary) {
                JsonUtil::SetBool(head, "unableToParseMessage", true);
            }
        }
        if (errors) {
            // The errors are written into errorList itself, so they can be put in place later
            // between head and reply.
            JsonUtil::ArrayText list(errorList.emplace());
            ValidationErrorsToText(this, list, errors.Get(), msgId, tree_.Get(), 0, 0, false);
            bool corrected = false;
            // One error with the corrected-descriptor number among any number of others is enough
            // to set the flag.
            for (const _MSG_ERRORCODE_LIST_T* e = errors.Get(); e; e = e->next) {
                corrected = corrected || e->errorNumber == kCorrectedDescriptors;
            }
            if (corrected) {
                JsonUtil::SetBool(reply, "hasCorrectedFieldDescriptors", true);
            }
        }
        if (forceDefaults && tree_) {
            MtfTree walk(tree_.Get());
            ApplyDefaultValues(*this, walk, true);
        }
        // The tree may be new here, so the unterminated set is looked for again and the ghost
        // items are dropped.
        unterminated_ = UnterminatedSet::Find(errors.Get(), tree_.Get());
        ResetGhostItems();
    }

    if (settings && !settings->GetCustomFileEntry().empty()) {
        JsonUtil::SetString(reply, "customFile", settings->GetCustomFileEntry());
    }
    JsonUtil::SetBool(reply, "customIsDefault", settings && settings->IsDefault());
    // With no template settings the table of contents is shown.
    JsonUtil::SetBool(reply, "customShowTOC", !settings || settings->GetShowToc());
    JsonUtil::SetBool(reply, "readOnly", IsReadOnly());
    JsonUtil::SetBool(reply, "rtl", IsRightToLeft());

    const std::string text = message_.GetText();
    // An empty message text gets no completion and no schema members in the reply.
    if (!text.empty()) {
        if (instantiateAll && !IsReadOnly() && tree_) {
            CompleteDocumentTree();
        }
        SchemaReference inMessage;
        ExtractChange4SchemaInfo(text, inMessage);
        const SchemaReference own = GetSchemaReference();
        const std::string filler(1, GetNoDataMarker());
        // When the text names no schema reference of its own but contains the template's reference
        // pattern (ignoring case), the template's reference is reported as the one in the message.
        if (SchemaReferenceIsUnset(inMessage, filler) && !SchemaReferenceIsUnset(own, filler) &&
            ContainsIgnoringCase(text, SchemaReferencePattern(own))) {
            inMessage = own;
        }
        SchemaReferenceToJson(reply, inMessage, "schemaReferenceInMessage", this);
        SchemaReferenceToJson(reply, own, "schemaReference", this);
    }
    result.clear();
    {
        JsonUtil::ObjectText object(result);
        object.Members(head);
        if (errorList) {
            object.Member("error") += *errorList;
        }
        object.Members(reply);
    }
    return result;
}

_GHOST_ITEM_T* ProxyDocument::GetGhostItems()
{
    // Asked of the engine only when the cache holds nothing; ResetGhostItems clears it once the
    // tree changes.
    return ghostItems_.Get([this] { return MsgGhost(GetMsgId(), tree_.Get()); });
}

// Everything the metadata text was built from goes, so the next metadata is built and sent again.
void ProxyDocument::ResetElementCaches()
{
    emittedSets_.clear();
    cidCache_.clear();
    propertyCache_.clear();
    metaDataSent_ = false;
    ResetGhostItems();
}

const std::string* ProxyDocument::KeptMetaData()
{
    // The kept text is reused only while the settings version and the catalogue generation are
    // those it was made under. Otherwise it is dropped and null is returned.
    if (!keptMetaData_ || keptMetaData_->settingsVersion != SettingsVersion() ||
        keptMetaData_->catalogue != Cat::CurrentCatalogue()->generation) {
        keptMetaData_.reset();
        return nullptr;
    }
    // A hit restores the caches as they were when the text was kept, and marks the metadata as
    // sent.
    emittedSets_ = keptMetaData_->emittedSets;
    cidCache_ = keptMetaData_->cidCache;
    propertyCache_ = keptMetaData_->propertyCache;
    metaDataSent_ = true;
    return &keptMetaData_->text;
}

// The text is kept together with the caches and versions it was built with, so KeptMetaData can
// bring back a matching state.
void ProxyDocument::KeepMetaData(std::string text)
{
    KeptMetaDataText kept;
    kept.text = std::move(text);
    kept.settingsVersion = SettingsVersion();
    kept.catalogue = Cat::CurrentCatalogue()->generation;
    kept.emittedSets = emittedSets_;
    kept.cidCache = cidCache_;
    kept.propertyCache = propertyCache_;
    keptMetaData_ = std::move(kept);
}

// No node gives the message's help path. A set or segment needs a key and a definition, a field
// needs a definition; without them the path is empty.
std::string ProxyDocument::GetHelpFilePath(const MtfNode* node) const
{
    const MsgId msgId = GetMsgId();
    if (!node) {
        return GetHelpPath(&msgId, nullptr, nullptr);
    }
    const int type = node->GetType();
    if (type == kMtfSet || type == kMtfSegment) {
        const std::string key = GetSetKey(node->GetSetNumber());
        if (key.empty() || !GetSetDefinitionById(node->GetSetNumber())) {
            return {};
        }
        const SetId set{msgId.identifier, msgId.baseline, msgId.basicTemplate, key};
        return GetHelpPath(&msgId, &set, nullptr);
    }
    const FieldDefEntry* entry = GetFieldDefinition(node->GetSetNumber(), node->GetFieldNumber());
    if (!entry) {
        return {};
    }
    const FieldId field = FieldIdentity(*entry);
    return GetHelpPath(nullptr, nullptr, &field);
}

// The identity uses the message's identifier and basic template with the field's own class and
// key; the message's baseline is not part of it.
FieldId ProxyDocument::FieldIdentity(const FieldDefEntry& entry) const
{
    const MsgId msgId = GetMsgId();
    return FieldId{msgId.identifier, entry.fieldClass, msgId.basicTemplate, entry.key};
}

// As for the document: only the text changes, and the old text is returned.
std::string ProxyTemplate::ReplaceMessageText(const std::string& text)
{
    std::string old = message_.GetText();
    message_.SetText(text);
    return old;
}

void ProxyTemplate::ClearMetaData()
{
    // The keys are copied first, so that no entry is removed while the loop is still walking the
    // metadata.
    std::vector<std::string> keys;
    for (const auto& entry : message_.Metadata()) {
        keys.push_back(entry.first);
    }
    for (const std::string& key : keys) {
        message_.RemoveMetadata(key);
    }
}

bool ProxyTemplate::IsReadOnly() const
{
    // The same READONLY rule as the document's.
    return IsReadOnlyMessage(message_);
}

} // namespace TealProxy
