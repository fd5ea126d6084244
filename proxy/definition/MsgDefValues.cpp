// Prescribed field values, defaults and variables of the message-definition view.
#include "proxy/definition/MsgDefValues.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/ProgramLog.h"
#include "proxy/definition/DatePattern.h"
#include "proxy/definition/TextCase.h"

#include <algorithm>
#include <cctype>

using TealConfig::ConfigKey;
using TealConfig::GetConfigBool;
using TealConfig::GetConfigIterator;

namespace TealProxy {

using namespace Forms::Engine;

// The store is read afresh on each call. A key without a text value pairs with an empty string. If
// reading throws, the pairs read before the failure are still returned.
std::vector<std::pair<std::string, std::string>> ConfiguredVariables()
{
    std::vector<std::pair<std::string, std::string>> out;
    try {
        std::shared_ptr<Forms::ConfigIterator> it = GetConfigIterator(ConfigKeys::DefaultValues);
        while (it && it->Next()) {
            const ConfigKey& key = it->GetKey();
            out.emplace_back(key.GetName(), key.GetTextValue().value_or(std::string()));
        }
    } catch (const std::exception& e) {
        ProgramLog::Log(std::string("Unable to read the default variables: ") + e.what());
    }
    return out;
}

namespace {

// Restores a node's field number when it goes out of scope, also when an engine call throws.
class FieldNumberGuard
{
public:
    explicit FieldNumberGuard(MtfNode* node) : node_(node), saved_(node->GetFieldNumber()) {}
    FieldNumberGuard(const FieldNumberGuard&) = delete;
    // Copying is disabled so that exactly one guard restores the saved number.
    FieldNumberGuard& operator=(const FieldNumberGuard&) = delete;
    ~FieldNumberGuard() { node_->SetFieldNumber(saved_); }

private:
    MtfNode* node_;
    int saved_;
};

} // namespace

// Only non-empty default texts are indexed, keyed by set key, field position and the field's
// 1-based entry number within its set. LookupValueText and GetDefinitionDefault must pass that
// same 1-based number. sectionNames_ is then numbered over the message definition.
MsgDefValues::MsgDefValues(TemplateEntryHolder templateEntry, const VariableMap* variables, bool noDefaults)
    : MsgDefLookups(std::move(templateEntry)), noDefaults_(noDefaults), sectionNames_(this),
      variables_(variables)
{
    for (const auto& set : setDefinitions_->sets) {
        int m = 0;
        for (const auto& field : set.fields) {
            ++m;
            if (!field.defaultText.empty()) {
                definitionDefaults_[DefaultKey{set.key, field.position, m}] = field.defaultText;
            }
        }
    }
    sectionNames_.NumberGeneralTexts(*messageDefinition_);
}

MsgDefValues::~MsgDefValues() = default;

// Precedence is a fixed value by set number and position, then a fixed value by set key and
// position, then the definition default. Every hit passes through ResolveVariable. Fixed values
// apply even with noDefaults_; the definition default applies only to component 0 of a
// non-template view. An unknown set key stops the lookup before the key-based steps.
std::string MsgDefValues::LookupValueText(int setNumber, int fieldNumber, int position, int component,
                                          const std::string& setKey) const
{
    if (auto it = fixedFieldValues_.find(FixedKey{setNumber, position}); it != fixedFieldValues_.end()) {
        return ResolveVariable(it->second->text);
    }
    if (!FindSetDefinition(setKey)) {
        return {};
    }
    if (auto it = fixedValueByPosition_.find(SetFieldKey{setKey, position});
        it != fixedValueByPosition_.end()) {
        return ResolveVariable(it->second->text);
    }
    if (noDefaults_ || component != 0) {
        return {};
    }
    if (auto it = definitionDefaults_.find(DefaultKey{setKey, position, fieldNumber});
        it != definitionDefaults_.end()) {
        return ResolveVariable(it->second);
    }
    return {};
}

std::string MsgDefValues::GetFieldValueText(int setNumber, int fieldNumber, int position, int component)
{
    return LookupValueText(setNumber, fieldNumber, position, component, GetSetKey(setNumber));
}

std::string MsgDefValues::GetNodeValueText(const MtfNode* node, int position, int component)
{
    if (!node) {
        return {};
    }
    // A segment defers to its first child, recursing through nested segments. Nodes that are
    // neither segment nor set get no value.
    if (node->GetType() == kMtfSegment) {
        return GetNodeValueText(node->GetFirstChild(), position, component);
    }
    if (node->GetType() == kMtfSet) {
        return GetFieldValueText(node->GetSetNumber(), node->GetFieldNumber(), position, component);
    }
    return {};
}

// Returns the raw default text, not passed through ResolveVariable, and ignores noDefaults_,
// unlike LookupValueText.
bool MsgDefValues::GetDefinitionDefault(int setNumber, int position, int fieldNumber, int component,
                                        std::string& out) const
{
    if (component != 0) {
        return false;
    }
    const SET_DEFINITION_T* set = GetSetDefinitionById(setNumber);
    if (!set) {
        return false;
    }
    auto it = definitionDefaults_.find(DefaultKey{set->key, position, fieldNumber});
    if (it == definitionDefaults_.end()) {
        return false;
    }
    out = it->second;
    return true;
}

// Once erased, LookupValueText and GetDefinitionDefault no longer find the default for that key;
// keep makes the call a no-op.
void MsgDefValues::DropDefinitionDefault(int setNumber, int position, int fieldNumber, bool keep)
{
    if (keep) {
        return;
    }
    if (const SET_DEFINITION_T* set = GetSetDefinitionById(setNumber)) {
        definitionDefaults_.erase(DefaultKey{set->key, position, fieldNumber});
    }
}

bool MsgDefValues::GetTemplateDefault(int setNumber, int fieldNumber, std::string& out, int component) const
{
    const MtfTemplate* settings = templateSettings_.Get();
    if (noDefaults_ || !settings) {
        return false;
    }
    const char* value = settings->GetDefaultValue(setNumber, fieldNumber, component);
    if (!value) {
        return false;
    }
    out = value;
    // Only defaults the template flags as variables are resolved; others are returned as written.
    if (settings->GetDefaultIsVariable(setNumber, fieldNumber, component)) {
        out = ResolveVariable(out);
    }
    return true;
}

// Resolution order is the exact name "MTF_ID", then the document's variables, then the configured
// ones, both matched case-insensitively with the first match winning. An unknown name comes back
// unchanged. In a noDefaults_ view a known variable resolves to empty, though "MTF_ID" still
// resolves. Only configured values are expanded further.
std::string MsgDefValues::ResolveVariable(const std::string& name) const
{
    if (name == "MTF_ID") {
        return templateEntry_->basicTemplate;
    }
    if (variables_) {
        for (const auto& [key, value] : *variables_) {
            if (EqualsIgnoreCase(key, name)) {
                return noDefaults_ ? std::string() : value;
            }
        }
    }
    for (const auto& [key, value] : ConfiguredVariables()) {
        if (EqualsIgnoreCase(key, name)) {
            return noDefaults_ ? std::string() : ResolveConfiguredValue(value);
        }
    }
    return name;
}

std::string MsgDefValues::ResolveConfiguredValue(const std::string& value) const
{
    if (value == "MTF_ID") {
        return templateEntry_->basicTemplate;
    }
    // rfind at 0 is a starts-with test. "DATE:x" passes "x" with false and "ZDATE:x" passes "x"
    // with true; "ZDATE:" never starts with "DATE:", so the order of the two checks does not
    // matter.
    if (value.rfind("DATE:", 0) == 0) {
        return ConvertDatePattern(value.substr(5), false);
    }
    if (value.rfind("ZDATE:", 0) == 0) {
        return ConvertDatePattern(value.substr(6), true);
    }
    return value;
}

// The template default wins. Otherwise the prescribed value at the definition entry's position is
// used, or at position 0 when the entry is unknown.
std::string MsgDefValues::DefaultValueForNode(const MtfNode* node)
{
    if (!node) {
        return {};
    }
    int s = node->GetSetNumber();
    int f = node->GetFieldNumber();
    int c = node->GetComponentNumber();
    std::string out;
    if (GetTemplateDefault(s, f, out, c)) {
        return out;
    }
    const FieldDefEntry* entry = GetFieldDefinition(s, f);
    return GetFieldValueText(s, f, entry ? entry->position : 0, c);
}

// Only component 0 is filled. An empty result leaves the node's existing text untouched.
void MsgDefValues::FillNewFieldText(MtfNode* node, int setNumber, int position, int fieldNumber,
                                    const std::string& setKey)
{
    if (!node) {
        return;
    }
    std::string text;
    if (!GetTemplateDefault(setNumber, fieldNumber, text, 0)) {
        text = LookupValueText(setNumber, fieldNumber, position, 0, setKey);
    }
    if (!text.empty()) {
        node->SetText(text.c_str());
    }
}

// Copies only when the template enables reuse-last-value for this field and the source has the
// same field number. A composite source joins its direct children's texts with no separator,
// skipping null texts.
void MsgDefValues::CopyReusedValue(MtfNode* node, int setNumber, int fieldNumber,
                                   const MtfNode* reuseSource) const
{
    const MtfTemplate* settings = templateSettings_.Get();
    if (!node || !settings || !reuseSource || reuseSource->GetFieldNumber() != fieldNumber ||
        !settings->HasReuseLastValue(setNumber, fieldNumber, 0)) {
        return;
    }
    if (reuseSource->GetType() == kMtfComposite) {
        std::string joined;
        for (const MtfNode* c = reuseSource->GetFirstChild(); c; c = c->next) {
            if (const char* t = c->GetText()) {
                joined += t;
            }
        }
        node->SetText(joined.c_str());
    } else if (const char* t = reuseSource->GetText()) {
        node->SetText(t);
    }
}

// index counts every entry at the position, hidden ones included, so indices stay stable; number
// is the 1-based entry number. Example: field positions 1, 2, 2, 3, 2 at position 2 give (0,2),
// (1,3), (2,5); hiding index 1 leaves (0,2), (2,5).
std::vector<MsgDefValues::Alternative> MsgDefValues::GetAlternatives(int setNumber, int fieldNumber) const
{
    std::vector<Alternative> alternatives;
    const SET_DEFINITION_T* set = GetSetDefinitionById(setNumber);
    const FieldDefEntry* current = set ? set->Field(fieldNumber) : nullptr;
    if (!current) {
        return alternatives;
    }
    const int position = current->position;
    const MtfTemplate* settings = templateSettings_.Get();
    int index = 0;
    int number = 0;
    for (const auto& entry : set->fields) {
        ++number;
        if (entry.position != position) {
            continue;
        }
        if (!settings || !settings->IsAlternativeHidden(setNumber, position, index)) {
            alternatives.push_back({index, number});
        }
        ++index;
    }
    return alternatives;
}

std::vector<int> MsgDefValues::GetValidAlternatives(MtfNode* field)
{
    std::vector<int> valid;
    if (!field) {
        return valid;
    }
    const std::vector<Alternative> alternatives =
        GetAlternatives(field->GetSetNumber(), field->GetFieldNumber());
    if (alternatives.empty()) {
        return valid;
    }
    // Read once per call and applied to every alternative tried.
    const bool emptyMandatory = GetConfigBool(ConfigKeys::EmptyMandatory, ConfigKeys::kEmptyMandatory);
    const MsgId id = GetMsgId();
    FieldNumberGuard guard(field);
    // Each alternative is tried by switching the node's field number and validating. A null error
    // list means the engine accepted it.
    for (const Alternative& alternative : alternatives) {
        field->SetFieldNumber(alternative.fieldNumber);
        SharedErrorCodeList errors = ValidateField(id, field, emptyMandatory);
        if (!errors) {
            valid.push_back(alternative.index);
        }
    }
    return valid;
}

// Configured names come first as stored. Document variable names then follow uppercased, but only
// when not already present; the presence check compares exact case.
std::vector<std::string> MsgDefValues::GetDefaultVariables() const
{
    std::vector<std::string> names;
    for (const auto& [key, value] : ConfiguredVariables()) {
        names.push_back(key);
    }
    if (variables_) {
        for (const auto& [key, value] : *variables_) {
            if (std::find(names.begin(), names.end(), key) == names.end()) {
                names.push_back(UpperText(key));
            }
        }
    }
    return names;
}

// The reference stays empty when the identifier starts with a digit or no message-id set exists.
// Otherwise positions 1, 2 and 3 of that set give mtfid, standard and version.
SchemaReference MsgDefValues::GetSchemaReference()
{
    SchemaReference ref;
    const std::string& identifier = templateEntry_->identifier;
    if (!identifier.empty() && std::isdigit(static_cast<unsigned char>(identifier[0]))) {
        return ref;
    }
    int msgId = GetMsgIdSetNumber();
    if (msgId < 0) {
        return ref;
    }
    ref.mtfid = GetFieldValueText(msgId, 0, 1, 0);
    ref.standard = GetFieldValueText(msgId, 0, 2, 0);
    ref.version = GetFieldValueText(msgId, 0, 3, 0);
    return ref;
}

std::string MsgDefValues::DisplaySectionName(int setNumber, const MtfNode* node)
{
    return sectionNames_.DisplayName(setNumber, node);
}

} // namespace TealProxy
