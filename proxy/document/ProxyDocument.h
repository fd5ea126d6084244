// The document a session edits: the definition view of its template plus the message (text,
// metadata and 47001 header), its parse tree, the caches of the definition JSON and the ghost
// items. Also the pending template choice that waits for the browser's pick.
#pragma once

#include "base/message/FormsMetaDataMessage.h"
#include "formsengine/Engine.h"
#include "proxy/definition/MsgDefHelper.h"
#include "proxy/document/GhostItemCache.h"
#include "proxy/document/SeenFile.h"
#include "proxy/document/UnterminatedSet.h"
#include "proxy/json/JsonUtil.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TealProxy {

class ProxyDocument : public MsgDefHelper
{
public:
    using SharedMtfNode = Forms::Engine::SharedMtfNode;
    using SharedErrorCodeList = Forms::Engine::SharedErrorCodeList;

    // A template document (the message starts empty): edits the template itself, so no defaults
    // or variables are filled in.
    ProxyDocument(TemplateEntryHolder templateEntry, const VariableMap* variables, bool updateUsage,
                  bool noDefaults);
    // A message document. With decodeBinary the message is decoded from its 47001 form first; a
    // failure raises API error 50031 and no document is made.
    ProxyDocument(TemplateEntryHolder templateEntry, const FormsMetaDataMessage& message,
                  const VariableMap* variables, bool updateUsage, bool noDefaults, bool decodeBinary,
                  bool binaryWithHeader);
    // A message document on a known template, without decoding.
    ProxyDocument(TemplateEntryHolder templateEntry, const FormsMetaDataMessage& message,
                  const VariableMap* variables, bool updateUsage, bool noDefaults);
    ~ProxyDocument() override;

    // Obtains the tree when the document has none (template copy or new tree for a template
    // document; the given tree when code is 0, else a parse, for a message document), applies the
    // defaults, and gives the open reply (also stored in result). Parse failures of the engine pass.
    std::string OpenWithDefaults(std::string& result, bool forceDefaults, bool instantiateAll,
                                 bool templateManager, SharedMtfNode tree, SharedErrorCodeList errors,
                                 int code, bool isBinary);

    // ---- Tree and message.
    const SharedMtfNode& Tree() const { return tree_; }
    MtfNode* Root() const { return tree_.Get(); }
    // Replaces (or with an empty holder empties) the whole tree. The old nodes may be freed, so
    // the "tree replaced" hook runs first when there was one: whatever still points into the old
    // tree (the undo records) must let go of it.
    void SetTree(SharedMtfNode tree);
    // Puts a tree the caller held in the place of the document's and hands that one back: nothing
    // is freed, so the hook does not run (an undo record swapping whole messages keeps the other).
    SharedMtfNode ExchangeTree(SharedMtfNode tree)
    {
        keptSize_.reset();
        return std::exchange(tree_, std::move(tree));
    }
    // Makes another node of the same tree (or a node just linked in front of it) the first
    // top-level node; nothing is freed and the hook does not run.
    void SetFirstNode(MtfNode* first) { tree_.Exchange(first); }
    // Called whenever SetTree replaces the tree; set by the session that edits the document.
    void SetTreeReplacedHook(std::function<void()> hook) { treeReplaced_ = std::move(hook); }
    int ParseCode() const { return parseCode_; }
    const std::string& TextBeforeParsing() const { return textBeforeParsing_; }
    // The set the opened text left unterminated, while it is unchanged (else an empty list).
    SharedErrorCodeList UnterminatedSetError() const
    {
        return unterminated_ ? unterminated_->StillThere(tree_.Get()) : SharedErrorCodeList();
    }
    FormsMetaDataMessage CopyMetaDataMessage() const { return message_; }
    void SetMetaDataMessage(const FormsMetaDataMessage& message) { message_ = message; }
    const FormsMetaDataMessage& Message() const { return message_; }
    // Stores the new text and gives the old one; the tree is not touched.
    std::string ReplaceMessageText(const std::string& text);
    // The message's metadata holds READONLY=YES exactly. A hint for the browser, not enforced.
    bool IsReadOnly() const;
    bool TemplateManager() const { return NoDefaults(); }

    // The measure of the tree (DocumentSize.h) while it is known to be right: forgotten whenever the
    // tree is replaced, and after every call that may change it otherwise.
    std::optional<std::uint64_t>& KeptSize() { return keptSize_; }

    // ---- Ghost items.
    // The cached list, else the engine's for the current tree; null when there is nothing.
    Forms::Engine::_GHOST_ITEM_T* GetGhostItems();
    void ResetGhostItems() { ghostItems_.Reset(); }
    // Clears what the definition JSON remembered and the ghost items; nextCid keeps counting.
    void ResetElementCaches();

    // ---- Help: the help page path of the message (null), of a set, or of a field's definition.
    std::string GetHelpFilePath(const MtfNode* node) const;

    // ---- Definition JSON of the template (sets and the field definitions they refer to).
    void TemplateMetaDataToJson(JsonUtil::Value& sets, JsonUtil::Value& fields, bool withFields);
    bool MetaDataSent() const { return metaDataSent_; }
    void SetMetaDataSent(bool sent) { metaDataSent_ = sent; }
    const std::map<int, bool>& EmittedSets() const { return emittedSets_; }
    int NextCid() const { return nextCid_; }
    // The metadata text built last (getTemplateMetaData) while the template, its settings and the
    // installed packages are as they were then, with the bookkeeping of that build restored; null
    // when it must be built anew.
    const std::string* KeptMetaData();
    // Keeps the text just built by TemplateMetaDataToJson, with the bookkeeping it left.
    void KeepMetaData(std::string text);

    // The pieces of TemplateMetaDataToJson, public for the editing operations that refresh a set.
    void SetFieldsToJson(JsonUtil::Value& fieldDefinitions, JsonUtil::Value& setObject, int setNumber);
    // The legal characters of a field as one character class ("lc") and "iCase".
    void LegalCharsToJson(JsonUtil::Value& object, const std::string& fieldKey, const std::string& fieldClass,
                          char typeLetter, int option);
    // "legalValues": throws std::runtime_error "legalArray not empty" when object already holds a
    // non-empty "legalValues" array.
    void LegalValuesToJson(JsonUtil::Value& object, const Forms::Engine::FieldId& field, int setNumber,
                           int position);
    void RangesToJson(JsonUtil::Value& object, const Forms::Engine::FieldId& field,
                      const std::string& fieldKey);
    // The cid of a shareable definition already written for key, else -1.
    int FindFieldDefinition(const JsonUtil::Value& fieldDefinitions, const std::string& key, int setNumber,
                            int position) const;
    int FindSubfieldDefinition(const std::string& key) const;
    Forms::Engine::ClassDefHolder GetClassDefinitionOf(const std::string& classText);

private:
    void Init(bool updateUsage, bool templateManager, bool decodeBinary, bool binaryWithHeader);
    void TakeTree(Forms::Engine::MtfNodeList tree);
    void CompleteDocumentTree();
    void CompositeFieldToJson(JsonUtil::Value& fieldDefinitions, JsonUtil::Value& setFields, int setNumber,
                              int position, int alternative, const Forms::Engine::FieldId& field);
    void PseudoSetToJson(JsonUtil::Value& sets, int setNumber);
    void DefinitionEntryToJson(JsonUtil::Value& sets, JsonUtil::Value& fields, int setNumber,
                               bool withFields);
    Forms::Engine::FieldId FieldIdentity(const Forms::Engine::FieldDefEntry& entry) const;

    SharedMtfNode tree_;
    int parseCode_ = 0;
    std::map<int, bool> emittedSets_;
    std::map<std::string, int> cidCache_;
    std::map<std::string, int> propertyCache_;
    int nextCid_ = 0;
    bool metaDataSent_ = false;
    // The metadata text and what it was built from: the settings' version and the catalogue's
    // snapshot, and the bookkeeping the build left.
    struct KeptMetaDataText
    {
        std::string text;
        unsigned settingsVersion = 0;
        std::uint64_t catalogue = 0;
        std::map<int, bool> emittedSets;
        std::map<std::string, int> cidCache;
        std::map<std::string, int> propertyCache;
    };
    std::optional<KeptMetaDataText> keptMetaData_;
    std::string textBeforeParsing_;
    std::optional<UnterminatedSet> unterminated_;
    FormsMetaDataMessage message_;
    GhostItemCache ghostItems_;
    std::function<void()> treeReplaced_;
    std::optional<std::uint64_t> keptSize_;
};

// The candidate templates of a message that the browser must choose among, and a copy of the
// message being opened.
class ProxyTemplate
{
public:
    ProxyTemplate(Forms::Engine::TemplateListHolder candidates, const FormsMetaDataMessage& message)
        : candidates_(std::move(candidates)), message_(message)
    {
    }
    ProxyTemplate(const ProxyTemplate&) = delete;
    ProxyTemplate& operator=(const ProxyTemplate&) = delete;
    virtual ~ProxyTemplate() = default;

    const Forms::Engine::TemplateListHolder& Candidates() const { return candidates_; }
    FormsMetaDataMessage CopyMetaDataMessage() const { return message_; }
    std::string ReplaceMessageText(const std::string& text);
    void ClearMetaData();
    bool IsReadOnly() const;
    // The file the message was read from, for the document the browser's pick makes (the document
    // open meanwhile keeps its own); none when the message came from no file.
    std::optional<DocumentOrigin>& Origin() { return origin_; }

private:
    Forms::Engine::TemplateListHolder candidates_;
    FormsMetaDataMessage message_;
    std::optional<DocumentOrigin> origin_;
};

// READONLY=YES (exactly) in the message's metadata.
bool IsReadOnlyMessage(const FormsMetaDataMessage& message);

// An error list holds one of the numbers after which a parse that corrects field descriptors is
// worth a try (4, 8, 28).
bool HasReparseError(const Forms::Engine::_MSG_ERRORCODE_LIST_T* errors);
// The text begins with "<?xml".
bool StartsWithXmlMarker(const std::string& text);

} // namespace TealProxy
