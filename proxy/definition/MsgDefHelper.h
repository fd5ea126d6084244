// The view of a document's message definition: which sets the message type has and in which
// order, each set's fields, the standard, set names, prescribed values and defaults, and the
// building of tree nodes that match the definition. Fetched from the forms engine once, at
// construction; read-only towards the engine. One document and one thread at a time.
#pragma once

#include "WebServer/Common/JsonUtil.h"
#include "formsengine/Engine.h"
#include "proxy/definition/FieldValueManager.h"
#include "proxy/definition/NodeLinking.h"
#include "proxy/definition/SectionNameTable.h"

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace TealProxy {

using VariableMap = std::map<std::string, std::string>;
using TemplateEntryHolder = Forms::Engine::TemplateListHolder;

// The first entry of the engine's standard template list ('S') with exactly these identifier
// texts, cut off from the entries after it; an empty holder when there is none.
TemplateEntryHolder FindTemplateEntry(const std::string& basicTemplate, const std::string& identifier,
                                      const std::string& baseline, int flags);

// The children of "DefaultVariables/DefaultValues" in the store's order: name and text value. A
// store that cannot be read is logged and taken as having no default variables.
std::vector<std::pair<std::string, std::string>> ConfiguredVariables();

class MsgDefHelper : public IFieldValueManager
{
public:
    using MtfNode = Forms::Engine::MtfNode;
    using FieldDefEntry = Forms::Engine::FieldDefEntry;
    using SetDefinition = Forms::Engine::SET_DEFINITION_T;
    using SetEntry = Forms::Engine::MsgDefSetEntry;
    using FixedValue = Forms::Engine::MsgDefFixedValue;
    using SetFixedValue = Forms::Engine::SetFixedValue;

    // variables: the document's variables, owned by the caller and outliving this view (may be
    // null). Engine failures (unknown template or definition) propagate as Forms::Engine::Exception.
    MsgDefHelper(TemplateEntryHolder templateEntry, const VariableMap* variables, bool noDefaults);
    ~MsgDefHelper() override;

    // ---- Definition lookups ----
    // Set numbers below 995 from the set list, 995-998 from the pseudo sets; "" when unknown.
    std::string GetSetKey(int setNumber) const;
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
    Forms::Engine::SchemaReference GetSchemaReference();
    std::string GetTitle() const { return title_; }
    static bool IsSpecialFieldType(const FieldDefEntry* entry);
    Forms::Engine::ClassDefHolder GetClassDefinition(const std::string& classText,
                                                     const std::string& lemcText);
    std::string GetLegalChars(const std::string& fieldKey, const std::string& classText, char typeLetter,
                              int option);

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
    // Moves on whenever the template entry or settings may have been changed.
    unsigned SettingsVersion() const { return settingsVersion_; }
    const Forms::Engine::MESSAGE_DEFINITION_T& GetMessageDefinition() const { return *messageDefinition_; }
    bool NoDefaults() const { return noDefaults_; }
    // A template document opened again as a plain message stops being one.
    void SetNoDefaults(bool noDefaults) { noDefaults_ = noDefaults; }
    // Field descriptions by field key, filled by the range JSON of the document.
    std::map<std::string, std::string>& Descriptions() { return descriptions_; }
    SectionNameTable& SectionNames() { return sectionNames_; }

    // ---- Section names ----
    std::string DisplaySectionName(int setNumber, const MtfNode* node);

    // ---- Prescribed values, defaults and variables ----
    std::string GetFieldValueText(int setNumber, int fieldNumber, int position, int component) override;
    std::string GetNodeValueText(const MtfNode* node, int position, int component) override;
    std::string ResolveVariable(const std::string& name) const;
    bool GetTemplateDefault(int setNumber, int fieldNumber, std::string& out, int component) const;
    bool GetDefinitionDefault(int setNumber, int position, int fieldNumber, int component,
                              std::string& out) const;
    void DropDefinitionDefault(int setNumber, int position, int fieldNumber, bool keep);
    std::string DefaultValueForNode(const MtfNode* node);
    void FillNewFieldText(MtfNode* node, int setNumber, int position, int fieldNumber,
                          const std::string& setKey);
    void CopyReusedValue(MtfNode* node, int setNumber, int fieldNumber, const MtfNode* reuseSource) const;
    std::string GetFieldLabel(int setNumber, int position) const;
    const FieldDefEntry* FindFieldEntryByName(const std::string& name) const;
    const FixedValue* GetFixedFieldValue(int setNumber, int position) const;
    // 0-based indices of the alternatives of the node's position that are not hidden and that the
    // engine accepts for the node's value. The node's field number is always restored.
    std::vector<int> GetValidAlternatives(MtfNode* field);
    std::vector<std::string> GetDefaultVariables() const;

    // ---- Building nodes (each new node: flag bit 0 = creation, bit 4 set) ----
    static Forms::Engine::MtfNodeList NewSegmentNode(int segmentNumber, bool creation);
    static Forms::Engine::MtfNodeList NewSetNode(int setNumber, bool creation);
    static Forms::Engine::MtfNodeList NewFieldGroupNode(int setNumber, int fieldNumber, bool creation);
    static Forms::Engine::MtfNodeList NewFieldNode(int setNumber, int fieldNumber, bool creation);
    // Null when the set number has no key.
    Forms::Engine::MtfNodeList NewSetInstance(int setNumber, bool creation, const MtfNode* reuseSet);
    Forms::Engine::MtfNodeList NewFieldGroupInstance(int setNumber, int fieldNumber, bool creation,
                                                     const MtfNode* reuseGroup);
    Forms::Engine::MtfNodeList NewFieldInstance(int setNumber, int fieldNumber, bool creation,
                                                const MtfNode* reuseSource);
    Forms::Engine::MtfNodeList NewCompositeFieldInstance(int setNumber, int fieldNumber,
                                                         const std::vector<std::string>* splitValues,
                                                         bool creation);
    // The expanded (type 5) form of a type 6 field; null for any other node.
    Forms::Engine::MtfNodeList ExpandCompositeField(const MtfNode* field);
    // A new message: mandatory entries, or all entries that the template does not hide.
    Forms::Engine::MtfNodeList BuildNewTree(bool instantiateAll);
    // Inserts the definition entries that the tree lacks; first may change.
    void CompleteTree(MtfNode*& first);
    // Creates the sets and segments of the path that are missing below holder; holder ends at the
    // last node created (or stays) and is returned.
    MtfNode* EnsureSetsPresent(MtfNode*& holder, const std::vector<int>& path);
    MtfNode* FindInsertionPoint(MtfNode* first, MtfNode* fallback, int setNumber,
                                const std::vector<int>& path) const;
    int FindFieldNodeByPosition(const MtfNode* setNode, int setNumber, int position,
                                const FieldDefEntry** entry, int* positionValue) const;
    // The "(START)" numbers enclosing the set, outermost first, then the set number.
    std::vector<int>& DefinitionPathOfSet(std::vector<int>& out, int setNumber) const;

    // ---- Linking ----
    static bool AppendChildNode(MtfNode* parent, MtfNode* node);
    static bool RemoveNode(MtfNode* firstSibling, MtfNode* node, bool free);
    static bool ReplaceNode(MtfNode* firstSibling, MtfNode* oldNode, MtfNode* newNode, bool free);
    static bool IsChildOf(const MtfNode* parent, const MtfNode* node);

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

private:
    using SetFieldKey = std::pair<std::string, int>;
    using DefaultKey = std::tuple<std::string, int, int>;
    using FixedKey = std::pair<int, int>;

    void Init();
    void BuildIndexes();
    void AttachPickers();
    std::string LookupValueText(int setNumber, int fieldNumber, int position, int component,
                                const std::string& setKey) const;
    std::string ResolveConfiguredValue(const std::string& value) const;
    void AddField(MtfNode* parent, Forms::Engine::MtfNodeList child) const;
    MtfNode* CompleteLevel(MtfNode*& levelFirst, MtfNode* parent, int fromEntry, bool restricted,
                           int& nextEntry);

    Forms::Engine::MsgDefHolder messageDefinition_;
    Forms::Engine::SetDefListHolder setDefinitions_;
    Forms::Engine::ClassDefHolder classDefinition_;
    SectionNameTable sectionNames_;
    std::map<std::string, std::string> descriptions_;
    std::map<std::string, Forms::Engine::ClassDefHolder> classDefinitionCache_;
    std::map<std::string, const SetDefinition*> setDefinitionByKey_;
    std::map<std::string, const FieldDefEntry*> fieldEntryByName_;
    std::map<int, const SetEntry*> setEntryById_;
    std::map<SetFieldKey, const SetFixedValue*> fixedValueByPosition_;
    std::map<DefaultKey, std::string> definitionDefaults_;
    std::map<FixedKey, const FixedValue*> fixedFieldValues_;
    // A lookup of an unknown number records it with an empty key, as the maps of set keys are
    // meant to show every number asked for; that is bookkeeping, not a change of the view.
    mutable std::map<int, std::string> pseudoSetKeys_;
    mutable std::map<int, std::string> setKeys_;
    std::map<std::string, std::string> legalCharsCache_;
    std::string title_;
    const VariableMap* variables_;
    bool noDefaults_;
    TemplateEntryHolder templateEntry_;
    Forms::Engine::TemplateHolder templateSettings_;
    unsigned settingsVersion_ = 0;
};

} // namespace TealProxy
