// The definition lookups of a document: which sets the message type has and in which order, each
// set's fields and fixed values, the standard, set names, class definitions and legal characters,
// and where a node stands in the tree (section numbers, error positions, captions). Fetched from
// the forms engine once, at construction; read-only towards the engine. One document and one
// thread at a time. The prescribed values (MsgDefValues.h) and the building of nodes
// (MsgDefHelper.h) are built on it.
#pragma once

#include "WebServer/Common/JsonUtil.h"
#include "formsengine/Engine.h"
#include "proxy/definition/NodeLinking.h"
#include "proxy/document/SeenFile.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TealProxy {

using VariableMap = std::map<std::string, std::string>;
using TemplateEntryHolder = Forms::Engine::TemplateListHolder;

// The first entry of the engine's standard template list ('S') with exactly these identifier
// texts, cut off from the entries after it; an empty holder when there is none.
TemplateEntryHolder FindTemplateEntry(const std::string& basicTemplate, const std::string& identifier,
                                      const std::string& baseline, int flags);

class MsgDefLookups
{
public:
    using MtfNode = Forms::Engine::MtfNode;
    using FieldDefEntry = Forms::Engine::FieldDefEntry;
    using SetDefinition = Forms::Engine::SET_DEFINITION_T;
    using SetEntry = Forms::Engine::MsgDefSetEntry;
    using FixedValue = Forms::Engine::MsgDefFixedValue;
    using SetFixedValue = Forms::Engine::SetFixedValue;

    // Engine failures (unknown template or definition) propagate as Forms::Engine::Exception.
    explicit MsgDefLookups(TemplateEntryHolder templateEntry);
    virtual ~MsgDefLookups();
    MsgDefLookups(const MsgDefLookups&) = delete;
    MsgDefLookups& operator=(const MsgDefLookups&) = delete;

    // ---- Definition lookups ----
    // Set numbers below 995 from the set list, 995-998 from the pseudo sets; "" when unknown.
    const std::string& GetSetKey(int setNumber) const;
    const SetDefinition* FindSetDefinition(const std::string& key) const;
    const SetDefinition* GetSetDefinitionById(int setNumber) const;
    const SetEntry* GetSetDefinitionEntry(int setNumber) const;
    // The fieldNumber-th (1-based) entry of the set's field list.
    const FieldDefEntry* GetFieldDefinition(int setNumber, int fieldNumber) const;
    std::string GetSetName(int setNumber, bool longName) const;
    std::string GetSetLongName(int setNumber, bool longName) const;
    int NextDefinedSetId(int setNumber) const;
    std::string GetStandardName() const;
    bool IsVmf() const;
    char GetNoDataMarker() const;
    int GetRemarksSetting() const;
    bool IsAmpnEnabled() const;
    bool IsNarrEnabled() const;
    bool IsRightToLeft() const;
    bool UsesWgs84Datum(const MtfNode* first) const;
    bool HasValue(const MtfNode* node) const;
    bool ContainsUnrecognisedSet(const MtfNode* first) const;
    bool IsGroupCapableSet(int setNumber) const;
    int GetMsgIdSetNumber() const;
    std::string GetTitle() const { return title_; }
    static bool IsSpecialFieldType(const FieldDefEntry* entry);
    Forms::Engine::ClassDefHolder GetClassDefinition(const std::string& classText,
                                                     const std::string& lemcText);
    std::string GetLegalChars(const std::string& fieldKey, const std::string& classText, char typeLetter,
                              int option);
    std::string GetFieldLabel(int setNumber, int position) const;
    const FieldDefEntry* FindFieldEntryByName(const std::string& name) const;
    const FixedValue* GetFixedFieldValue(int setNumber, int position) const;

    // The document's identity and records.
    Forms::Engine::MsgId GetMsgId() const;
    Forms::Engine::TemplateId GetTemplateId() const;
    const Forms::Engine::MtfTemplateList& GetTemplateEntry() const { return *templateEntry_; }
    // The entry itself, shared: a document made from it needs no second look-up by name.
    const TemplateEntryHolder& TemplateEntry() const { return templateEntry_; }
    const Forms::Engine::MtfTemplate* GetTemplateSettings() const { return templateSettings_.Get(); }
    // The entry and record themselves, changed when the document is saved as a user
    // template and by the property operations (null settings: no template). Each use counts as a
    // change of the settings.
    Forms::Engine::MtfTemplateList& MutableTemplateEntry()
    {
        ++settingsVersion_;
        return *templateEntry_;
    }
    Forms::Engine::MtfTemplate* MutableTemplateSettings()
    {
        ++settingsVersion_;
        return templateSettings_.Get();
    }
    // The user template's file as it was when its record was read here or last saved from here
    // (none for a standard template): saving into the template refuses to overwrite another
    // session's save of it.
    const std::optional<SeenFile>& TemplateFileSeen() const { return templateFileSeen_; }
    void SetTemplateFileSeen(std::optional<SeenFile> seen) { templateFileSeen_ = std::move(seen); }
    // Moves on whenever the template entry or settings may have been changed.
    unsigned SettingsVersion() const { return settingsVersion_; }
    const Forms::Engine::MESSAGE_DEFINITION_T& GetMessageDefinition() const { return *messageDefinition_; }
    // Field descriptions by field key, filled by the range JSON of the document.
    std::map<std::string, std::string>& Descriptions() { return descriptions_; }

    // ---- Positions and section numbers ----
    void LocateNode(Forms::Engine::_MSG_ERRORCODE_LIST_T* record, const MtfNode* root, const MtfNode* setNode,
                    int defaultField, const MtfNode* fieldNode) const;
    static int FieldIndexInSet(const MtfNode* setNode, const MtfNode* node);
    std::string SectionNumber(const MtfNode* first, const MtfNode* target) const;
    std::string ErrorSectionNumber(MtfNode* root, const Forms::Engine::_MSG_ERRORCODE_LIST_T& record) const;
    std::vector<MtfNode*> ErrorAncestors(MtfNode* root,
                                         const Forms::Engine::_MSG_ERRORCODE_LIST_T& record) const;
    void ErrorSectionPath(JsonUtil::Value& array, const Forms::Engine::_MSG_ERRORCODE_LIST_T& record,
                          MtfNode* root) const;
    std::string GetFieldPositionText(const MtfNode* node, const FieldDefEntry* entry) const;
    std::string GetFieldCaption(const MtfNode* field) const;
    bool IsPositionMarked(const MtfNode* node) const;

protected:
    using SetFieldKey = std::pair<std::string, int>;
    using FixedKey = std::pair<int, int>;

    // The engine's records, for the values and the node building built on these lookups.
    Forms::Engine::MsgDefHolder messageDefinition_;
    Forms::Engine::SetDefListHolder setDefinitions_;
    TemplateEntryHolder templateEntry_;
    Forms::Engine::TemplateHolder templateSettings_;
    std::optional<SeenFile> templateFileSeen_;
    std::map<SetFieldKey, const SetFixedValue*> fixedValueByPosition_;
    std::map<FixedKey, const FixedValue*> fixedFieldValues_;

private:
    void BuildIndexes();
    void AttachPickers();

    Forms::Engine::ClassDefHolder classDefinition_;
    std::map<std::string, std::string> descriptions_;
    std::map<std::string, Forms::Engine::ClassDefHolder> classDefinitionCache_;
    std::map<std::string, const SetDefinition*> setDefinitionByKey_;
    // The definitions of the message's own sets by set number (index 0 unused): every field of a
    // large message asks for its set's definition, which by key costs a copy and a search.
    std::vector<const SetDefinition*> setDefinitionByNumber_;
    std::map<std::string, const FieldDefEntry*> fieldEntryByName_;
    std::map<int, const SetEntry*> setEntryById_;
    // A lookup of an unknown number records it with an empty key, as the maps of set keys are
    // meant to show every number asked for; that is bookkeeping, not a change of the view.
    mutable std::map<int, std::string> pseudoSetKeys_;
    mutable std::map<int, std::string> setKeys_;
    std::map<std::string, std::string> legalCharsCache_;
    std::string title_;
    unsigned settingsVersion_ = 0;
};

} // namespace TealProxy
