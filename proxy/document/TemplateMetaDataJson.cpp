// The set and field definition JSON of a document's template: one object per definition entry and
// the field definitions they refer to by "cid", each shareable definition written once.
#include "platform/MallocPtr.h"
#include "proxy/document/LegalCharacterClass.h"
#include "proxy/document/ProxyDocument.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace TealProxy {

using namespace Forms::Engine;

namespace {

// The maxL of the free-text field written for a pseudo set whose position 1 has no field
// definition.
constexpr int kFreeTextMaxLength = 50;

std::string EngineLegalCharsText(const CLASS_DEFINITION_T* cls, const FieldId& field, int option)
{
    // The engine's text is held by MallocPtr and released on leaving; a null result gives an empty
    // valueDesc.
    const Platform::MallocPtr<char> text(LegalChars(cls, field, option, 0));
    return text ? std::string(text.get()) : std::string();
}

bool ArrayContains(const int* values, int value)
{
    // values is read up to its first 0, so 0 itself can never be found, and a null array holds
    // nothing; {2, 5, 0} with 5 gives true.
    for (const int* v = values; v && *v != 0; ++v) {
        if (*v == value) {
            return true;
        }
    }
    return false;
}

const std::string* IndexedText(const MtfIndexedTextList* list, int index)
{
    if (!list) {
        return nullptr;
    }
    // Linear search in which the first entry with the index wins; a null list finds nothing.
    for (const MtfIndexedText& entry : *list) {
        if (entry.index == index) {
            return &entry.text;
        }
    }
    return nullptr;
}

const PositionText* PositionTextOf(const SET_DEFINITION_T& set, int position)
{
    for (const PositionText& text : set.positions) {
        if (text.position == position) {
            return &text;
        }
    }
    return nullptr;
}

void SetNonEmpty(JsonUtil::Value& object, const char* name, const std::string& value)
{
    if (!value.empty()) {
        JsonUtil::SetString(object, name, value);
    }
}

void SetCharacter(JsonUtil::Value& object, const char* name, char value)
{
    // The char goes through unsigned char so that letters above 127 stay positive; 'M' is written
    // as 77.
    JsonUtil::SetInt(object, name, static_cast<unsigned char>(value));
}

// The "(END)" entry that closes the "(START)" entry n, counting nested segments; 0 when none.
int FindSegmentEnd(const MESSAGE_DEFINITION_T& definition, int n)
{
    int depth = 0;
    // Entries are numbered from 1 while sets is indexed from 0. With entries 3 "(START)", 4
    // "(START)", 5 "(END)" and 6 "(END)" and n 3, entry 4 raises depth to 1, entry 5 lowers it to
    // 0, and entry 6 is returned.
    for (int i = n + 1; i <= static_cast<int>(definition.sets.size()); ++i) {
        const std::string& name = definition.sets[static_cast<std::size_t>(i - 1)].shortName;
        if (name == "(START)") {
            ++depth;
        } else if (name == "(END)") {
            if (depth == 0) {
                return i;
            }
            --depth;
        }
    }
    return 0;
}

} // namespace

ClassDefHolder ProxyDocument::GetClassDefinitionOf(const std::string& classText)
{
    // Class definitions are looked up under the identifier of the document's message id, for
    // fields and components alike.
    return GetClassDefinition(classText, GetMsgId().identifier);
}

void ProxyDocument::TemplateMetaDataToJson(JsonUtil::Value& sets, JsonUtil::Value& fields, bool withFields)
{
    // Entries are written in definition order as pn 1 to count, then the pseudo sets under their
    // own numbers. The caches are not cleared here, so a second call reuses a cid from the first
    // only where FindFieldDefinition finds it in the fields array passed now.
    const MESSAGE_DEFINITION_T& definition = GetMessageDefinition();
    const int count = static_cast<int>(definition.sets.size());
    for (int n = 1; n <= count; ++n) {
        DefinitionEntryToJson(sets, fields, n, withFields);
    }
    for (const MsgDefPseudoSet& pseudo : definition.pseudoSets) {
        PseudoSetToJson(sets, pseudo.number);
    }
    metaDataSent_ = true;
}

void ProxyDocument::DefinitionEntryToJson(JsonUtil::Value& sets, JsonUtil::Value& fields, int n,
                                          bool withFields)
{
    // An entry with a set definition gets the full object; any other entry is written as a
    // segment's start or end marker, which takes its name from a set entry. emittedSets_ records,
    // per entry, whether its fields went out.
    const MtfTemplate* settings = GetTemplateSettings();
    const MsgDefSetEntry* entry = GetSetDefinitionEntry(n);
    JsonUtil::Value& object = JsonUtil::AddNode(sets, nullptr, JsonUtil::NodeKind::Object);
    JsonUtil::SetInt(object, "pn", n);
    // Shared by both branches: hidden and the custom section name come only from the template
    // settings, and an empty custom name is left out.
    const auto addSettings = [&] {
        if (!settings) {
            return;
        }
        if (settings->IsSetHidden(n)) {
            JsonUtil::SetBool(object, "hidden", true);
        }
        if (const char* name = settings->GetCustomSectionName(n); name && *name) {
            JsonUtil::SetCString(object, "customSectionName", name);
        }
    };

    if (GetSetDefinitionById(n)) {
        emittedSets_[n] = withFields;
        const std::string key = GetSetKey(n);
        JsonUtil::SetString(object, "name", key);
        // Only a GENTEXT set carries its entry's description.
        if (key == "GENTEXT" && entry && !entry->description.empty()) {
            JsonUtil::SetString(object, "description", entry->description);
        }
        // When the fields are left out, "fields": true goes into the object in place of the array.
        if (!withFields) {
            JsonUtil::SetBool(object, "fields", true);
        }
        if (entry) {
            SetNonEmpty(object, "longName", entry->longName);
            SetCharacter(object, "occ", entry->occurrence);
            SetCharacter(object, "alt", entry->alternative);
            if ((entry->flags & kSetRepeatable) != 0) {
                JsonUtil::SetBool(object, "rpt", true);
            }
        }
        addSettings();
        if (IsGroupCapableSet(n)) {
            JsonUtil::SetBool(object, "table", true);
        }
        if (withFields) {
            SetFieldsToJson(fields, object, n);
        }
        return;
    }

    // A segment's "(START)" or "(END)" entry.
    JsonUtil::SetInt(object, "epn", FindSegmentEnd(GetMessageDefinition(), n));
    // Unlike set entries above, which always carry occ and alt, a marker writes them only when
    // they are set.
    if (entry) {
        // A blank letter is the engine's "none", as 0 is.
        if (entry->occurrence != 0 && entry->occurrence != ' ') {
            SetCharacter(object, "occ", entry->occurrence);
        }
        if (entry->alternative != 0 && entry->alternative != ' ') {
            SetCharacter(object, "alt", entry->alternative);
        }
    }
    // A marker entry without a longName of its own takes its name, description and longName from
    // the entry that NextDefinedSetId gives for n.
    const int source = entry && !entry->longName.empty() ? n : NextDefinedSetId(n);
    const MsgDefSetEntry* named = GetSetDefinitionEntry(source);
    const std::string key = GetSetKey(source);
    JsonUtil::SetString(object, "name", key);
    if (key == "GENTEXT" && named && !named->description.empty()) {
        JsonUtil::SetString(object, "description", named->description);
    }
    if (named) {
        SetNonEmpty(object, "longName", named->longName);
    }
    addSettings();
}

void ProxyDocument::PseudoSetToJson(JsonUtil::Value& sets, int n)
{
    const MtfTemplate* settings = GetTemplateSettings();
    // A pseudo set always gets exactly one field object, with an 1 and fp 1. Without a field
    // definition at position 1 it gets a free-text field with occ 'M', ft 'F', maxL 50, lc "." and
    // iCase. In both cases it is marked in emittedSets_ as sent with fields.
    JsonUtil::Value& object = JsonUtil::AddNode(sets, nullptr, JsonUtil::NodeKind::Object);
    JsonUtil::SetInt(object, "pn", n);
    // The same lookup gives longName with true and name with false.
    JsonUtil::SetString(object, "longName", GetSetName(n, true));
    JsonUtil::SetString(object, "name", GetSetName(n, false));
    if (settings) {
        if (const char* name = settings->GetCustomSectionName(n); name && *name) {
            JsonUtil::SetCString(object, "customSectionName", name);
        }
    }
    JsonUtil::Value& list = JsonUtil::AddNode(object, "fields", JsonUtil::NodeKind::Array);
    JsonUtil::Value& field = JsonUtil::AddNode(list, nullptr, JsonUtil::NodeKind::Object);
    JsonUtil::SetInt(field, "an", 1);
    JsonUtil::SetInt(field, "fp", 1);
    const FieldDefEntry* entry = GetFieldDefinition(n, 1);
    if (entry) {
        LegalCharsToJson(field, entry->key, entry->fieldClass, entry->kind, entry->charOption);
        JsonUtil::SetString(field, "name", entry->displayName);
        SetCharacter(field, "occ", entry->occurrence);
        SetCharacter(field, "ft", entry->kind);
        JsonUtil::SetInt(field, "minL", entry->minLength);
        JsonUtil::SetInt(field, "maxL", entry->maxLength);
        SetNonEmpty(field, "desc", entry->description);
        // Unlike SetFieldsToJson, the pseudo field gets no cid, legalValues or ranges; its
        // definition is written inline.
        const ClassDefHolder cls = GetClassDefinitionOf(entry->fieldClass);
        JsonUtil::SetString(field, "valueDesc",
                            EngineLegalCharsText(cls.Get(), FieldIdentity(*entry), entry->charOption));
        if (const SET_DEFINITION_T* set = GetSetDefinitionById(n)) {
            if (const PositionText* texts = PositionTextOf(*set, 1)) {
                SetNonEmpty(field, "fname", texts->fname);
                SetNonEmpty(field, "concept", texts->conceptText);
            }
        }
        if (settings) {
            SetNonEmpty(field, "customName", settings->GetCustomFieldName(n, 1));
            SetNonEmpty(field, "customHelpText", settings->GetCustomHelpText(n, 1));
        }
    } else {
        JsonUtil::SetString(field, "name", "FREE TEXT");
        SetCharacter(field, "occ", 'M');
        JsonUtil::SetInt(field, "maxL", kFreeTextMaxLength);
        SetCharacter(field, "ft", 'F');
        JsonUtil::SetString(field, "lc", ".");
        JsonUtil::SetBool(field, "iCase", true);
    }
    emittedSets_[n] = true;
}

void ProxyDocument::SetFieldsToJson(JsonUtil::Value& fieldDefinitions, JsonUtil::Value& setObject, int n)
{
    const SET_DEFINITION_T* set = GetSetDefinitionById(n);
    // The fields array is added even when n has no set definition, so the object then holds an
    // empty array.
    JsonUtil::Value& setFields = JsonUtil::AddNode(setObject, "fields", JsonUtil::NodeKind::Array);
    if (!set) {
        return;
    }
    const MtfTemplate* settings = GetTemplateSettings();
    int lastPosition = -1;
    std::unique_ptr<int[]> hiddenAlternatives;
    const MtfIndexedTextList* alternativeNames = nullptr;
    int an = 0;
    for (const FieldDefEntry& entry : set->fields) {
        // an counts every field entry from 1 across all positions, so the first two entries of a
        // set, both at position 1, get an 1 and 2.
        ++an;
        const int position = entry.position;
        const ClassDefHolder cls = GetClassDefinitionOf(entry.fieldClass);
        const FieldId field = FieldIdentity(entry);
        // Hidden alternatives and custom alternative names are fetched again whenever the position
        // differs from the previous entry's; assigning the unique_ptr frees the previous array.
        if (position != lastPosition) {
            lastPosition = position;
            hiddenAlternatives = settings ? settings->GetHiddenAlternatives(n, position) : nullptr;
            alternativeNames = settings ? settings->GetCustomAlternativeNames(n, position) : nullptr;
        }

        // A miss makes a new definition under the next cid and points cidCache_ at it, so a later
        // field with the same key reuses this cid rather than an older one.
        int cid = FindFieldDefinition(fieldDefinitions, entry.key, n, position);
        if (cid == -1) {
            cid = nextCid_++;
            cidCache_[entry.key] = cid;
            JsonUtil::Value& definition =
                JsonUtil::AddNode(fieldDefinitions, nullptr, JsonUtil::NodeKind::Object);
            LegalCharsToJson(definition, entry.key, entry.fieldClass, entry.kind, entry.charOption);
            SetCharacter(definition, "ft", entry.kind);
            JsonUtil::SetInt(definition, "minL", entry.minLength);
            JsonUtil::SetInt(definition, "maxL", entry.maxLength);
            JsonUtil::SetString(definition, "name", entry.displayName);
            SetNonEmpty(definition, "explanation", entry.explanation);
            SetNonEmpty(definition, "definition", entry.definition);
            JsonUtil::SetString(definition, "valueDesc",
                                EngineLegalCharsText(cls.Get(), field, entry.charOption));
            LegalValuesToJson(definition, field, n, position);
            RangesToJson(definition, field, entry.key);
            JsonUtil::SetInt(definition, "cid", cid);
        }

        JsonUtil::Value& object = JsonUtil::AddNode(setFields, nullptr, JsonUtil::NodeKind::Object);
        if (settings) {
            SetNonEmpty(object, "customName", settings->GetCustomFieldName(n, position));
            SetNonEmpty(object, "customHelpText", settings->GetCustomHelpText(n, position));
        }
        JsonUtil::SetInt(object, "cid", cid);
        JsonUtil::SetInt(object, "fp", position);
        SetCharacter(object, "occ", entry.occurrence);
        SetNonEmpty(object, "label", GetFieldLabel(n, position));
        if (const PositionText* texts = PositionTextOf(*set, position)) {
            SetNonEmpty(object, "fname", texts->fname);
            SetNonEmpty(object, "concept", texts->conceptText);
        }
        JsonUtil::SetInt(object, "an", an);
        // The field is read-only when any of the set's fixed values at this position, or the
        // template's fixed value, carries the '!' marker.
        bool readOnly = false;
        for (const SetFixedValue& fixed : set->fixedValues) {
            readOnly = readOnly || (fixed.position == position && fixed.marker == '!');
        }
        if (const FixedValue* fixed = GetFixedFieldValue(n, position)) {
            readOnly = readOnly || fixed->marker == '!';
        }
        if (readOnly) {
            JsonUtil::SetBool(object, "ro", true);
        }
        // The description falls back to the text Descriptions() keeps for the key (filled by
        // RangesToJson, possibly with an empty string), then to the first range description; an
        // empty result leaves desc out.
        std::string description = entry.description;
        if (description.empty()) {
            const auto known = Descriptions().find(entry.key);
            if (known != Descriptions().end()) {
                description = known->second;
            } else {
                auto [codes, descriptions, third] = GetRangeSpec(field);
                if (descriptions && !descriptions->empty()) {
                    description = descriptions->front();
                }
            }
        }
        SetNonEmpty(object, "desc", description);
        const char* templateDefault = nullptr;
        if (settings) {
            if (settings->IsFieldHidden(n, position)) {
                JsonUtil::SetBool(object, "hidden", true);
            }
            // Defaults are looked up by the alternative number an, not by position, with subfield
            // 0.
            templateDefault = settings->GetDefaultValue(n, an, 0);
        }
        // A template default, even an empty one, wins over the entry's default text. locked is
        // written only for a default that exists and is locked, and it carries that text.
        const bool hasDefault = templateDefault != nullptr || !entry.defaultText.empty();
        const std::string defaultText = templateDefault ? std::string(templateDefault) : entry.defaultText;
        if (settings && hasDefault && settings->GetDefaultValueLocked(n, an, 0)) {
            JsonUtil::SetString(object, "locked", defaultText);
        }
        if (ArrayContains(hiddenAlternatives.get(), an)) {
            JsonUtil::SetBool(object, "hiddenAlt", true);
        }
        if (const std::string* name = IndexedText(alternativeNames, an)) {
            JsonUtil::SetString(object, "custAltName", *name);
        }
        if (hasDefault) {
            JsonUtil::SetString(object, "dv", defaultText);
        }
        // A composite field is followed in the same array by one object per component, and each of
        // them shares the field's fp and an.
        if (entry.kind == 'C') {
            CompositeFieldToJson(fieldDefinitions, setFields, n, position, an, field);
        }
    }
}

void ProxyDocument::CompositeFieldToJson(JsonUtil::Value& fieldDefinitions, JsonUtil::Value& setFields, int n,
                                         int position, int alternative, const FieldId& field)
{
    // Components are numbered i from 1, and their definitions are shared through propertyCache_
    // under "name/i", so the same component name at another index gets another definition. Unlike
    // fields, a cached cid is reused without checking that its definition is in the current array.
    const CmpListHolder components = GetCmpFldDef(field);
    if (!components) {
        return;
    }
    const MtfTemplate* settings = GetTemplateSettings();
    const MtfSetSettings* setSettings = settings ? settings->FindSetSettings(n) : nullptr;
    const MsgId msgId = GetMsgId();
    int i = 0;
    for (const ComponentDef& component : components->components) {
        ++i;
        const std::string key = component.name + "/" + std::to_string(i);
        int cid = FindSubfieldDefinition(key);
        if (cid == -1) {
            cid = nextCid_++;
            propertyCache_[key] = cid;
            // The component's FieldId combines the message id with the component's class and name,
            // and its legal characters use type letter 'E'.
            const FieldId sub{msgId.identifier, component.fieldClass, msgId.basicTemplate, component.name};
            const ClassDefHolder cls = GetClassDefinitionOf(component.fieldClass);
            JsonUtil::Value& definition =
                JsonUtil::AddNode(fieldDefinitions, nullptr, JsonUtil::NodeKind::Object);
            JsonUtil::SetInt(definition, "cid", cid);
            LegalCharsToJson(definition, key, component.fieldClass, 'E', component.charOption);
            JsonUtil::SetString(definition, "name",
                                component.label.empty() ? component.name : component.label);
            JsonUtil::SetInt(definition, "can", i);
            SetCharacter(definition, "ft", 'E');
            JsonUtil::SetInt(definition, "minL", component.minLength);
            JsonUtil::SetInt(definition, "maxL", component.maxLength);
            JsonUtil::SetString(definition, "valueDesc",
                                EngineLegalCharsText(cls.Get(), sub, component.charOption));
            LegalValuesToJson(definition, sub, n, position);
            RangesToJson(definition, sub, key);
        }
        JsonUtil::Value& object = JsonUtil::AddNode(setFields, nullptr, JsonUtil::NodeKind::Object);
        JsonUtil::SetInt(object, "cid", cid);
        JsonUtil::SetInt(object, "fp", position);
        JsonUtil::SetInt(object, "an", alternative);
        // Hidden comes from the set's subfield settings at this alternative and index; custom
        // names and defaults come from the template.
        const MtfSubfieldSettings* subSettings =
            setSettings ? setSettings->FindSubfield(alternative, i) : nullptr;
        if (subSettings && (subSettings->flags & MtfSubfieldSettings::kHidden) != 0) {
            JsonUtil::SetBool(object, "hidden", true);
        }
        if (settings) {
            if (const char* name = settings->GetCustomSubfieldName(n, alternative, i)) {
                JsonUtil::SetCString(object, "customName", name);
            }
            if (const char* value = settings->GetDefaultValue(n, alternative, i)) {
                JsonUtil::SetCString(object, "dv", value);
            }
        }
    }
}

void ProxyDocument::LegalCharsToJson(JsonUtil::Value& object, const std::string& fieldKey,
                                     const std::string& fieldClass, char typeLetter, int option)
{
    const std::string characters = GetLegalChars(fieldKey, fieldClass, typeLetter, option);
    bool ignoreCase = false;
    const std::string characterClass = LegalCharacterClass(characters, ignoreCase);
    // When LegalCharacterClass gives an empty class, neither lc nor iCase is written.
    if (characterClass.empty()) {
        return;
    }
    JsonUtil::SetString(object, "lc", characterClass);
    JsonUtil::SetBool(object, "iCase", ignoreCase);
}

void ProxyDocument::LegalValuesToJson(JsonUtil::Value& object, const FieldId& field, int n, int position)
{
    auto [codes, descriptions, third] = GetLegalFieldValues(field);
    // All three lists must exist; if one is missing, no legalValues is written at all. The rows
    // then run only to the length of the shortest list.
    if (!codes || !descriptions || !third) {
        return;
    }
    const MtfTemplate* settings = GetTemplateSettings();
    std::unique_ptr<int[]> favourites;
    std::unique_ptr<int[]> hidden;
    const MtfIndexedTextList* custom = nullptr;
    if (settings) {
        favourites = settings->GetFavoriteValues(n, position, 0);
        hidden = settings->GetHiddenValues(n, position, 0);
        custom = settings->GetLegalValueDescriptions(n, position, 0);
    }
    // The check comes before AddNode, so a non-empty legalValues array already in object aborts
    // the whole build with the exception.
    if (object.is_object()) {
        const auto existing = object.find("legalValues");
        if (existing != object.end() && existing->is_array() && !existing->empty()) {
            throw std::runtime_error("legalArray not empty");
        }
    }
    JsonUtil::Value& list = JsonUtil::AddNode(object, "legalValues", JsonUtil::NodeKind::Array);
    const std::size_t count = std::min({codes->size(), descriptions->size(), third->size()});
    for (std::size_t k = 0; k < count; ++k) {
        // i is the 1-based index used for favourites, hidden values and custom descriptions. With
        // a custom text "Red" for index 2, the second row gets o set to the engine's description
        // and i set to "Red".
        const int i = static_cast<int>(k) + 1;
        JsonUtil::Value& value = JsonUtil::AddNode(list, nullptr, JsonUtil::NodeKind::Object);
        JsonUtil::SetString(value, "c", (*codes)[k]);
        const std::string* customText = IndexedText(custom, i);
        if (customText) {
            JsonUtil::SetString(value, "o", (*descriptions)[k]);
        }
        JsonUtil::SetString(value, "i", customText ? *customText : (*descriptions)[k]);
        JsonUtil::SetString(value, "d", (*third)[k]);
        if (ArrayContains(favourites.get(), i)) {
            JsonUtil::SetBool(value, "f", true);
        }
        if (ArrayContains(hidden.get(), i)) {
            JsonUtil::SetBool(value, "h", true);
        }
    }
}

void ProxyDocument::RangesToJson(JsonUtil::Value& object, const FieldId& field, const std::string& fieldKey)
{
    auto [codes, descriptions, third] = GetRangeSpec(field);
    // The key's first range description is kept in Descriptions() once, before the null checks, so
    // even a field without ranges stores an entry (possibly empty) that SetFieldsToJson's
    // description lookup then finds.
    if (Descriptions().count(fieldKey) == 0) {
        Descriptions()[fieldKey] =
            descriptions && !descriptions->empty() ? descriptions->front() : std::string();
    }
    if (!codes || !descriptions || !third) {
        return;
    }
    JsonUtil::Value& list = JsonUtil::AddNode(object, "ranges", JsonUtil::NodeKind::Array);
    const std::size_t count = std::min({codes->size(), descriptions->size(), third->size()});
    for (std::size_t k = 0; k < count; ++k) {
        JsonUtil::Value& range = JsonUtil::AddNode(list, nullptr, JsonUtil::NodeKind::Object);
        JsonUtil::SetString(range, "c", (*codes)[k]);
        JsonUtil::SetString(range, "i", (*descriptions)[k]);
        JsonUtil::SetString(range, "d", (*third)[k]);
    }
}

int ProxyDocument::FindFieldDefinition(const JsonUtil::Value& fieldDefinitions, const std::string& key, int n,
                                       int position) const
{
    // A cached cid counts only when its definition is in the array being filled, so a fresh array
    // gets its own copies; the scan is linear over that array.
    const auto cached = cidCache_.find(key);
    if (cached == cidCache_.end()) {
        return -1;
    }
    const int cid = cached->second;
    bool written = false;
    for (const auto& definition : fieldDefinitions) {
        if (definition.is_object() && definition.contains("cid") && definition["cid"] == cid) {
            written = true;
            break;
        }
    }
    if (!written) {
        return -1;
    }
    // A field with its own favourite or hidden values needs a definition of its own.
    if (const MtfTemplate* settings = GetTemplateSettings()) {
        if (settings->GetFavoriteValues(n, position, 0) || settings->GetHiddenValues(n, position, 0)) {
            return -1;
        }
    }
    return cid;
}

int ProxyDocument::FindSubfieldDefinition(const std::string& key) const
{
    // Only propertyCache_ is consulted, so a cached cid is returned whatever array is being
    // filled.
    const auto cached = propertyCache_.find(key);
    return cached == propertyCache_.end() ? -1 : cached->second;
}

} // namespace TealProxy
