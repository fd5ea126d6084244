// The definition lookups of a document: its records from the forms engine, their indexes and
// what is looked up in them.
#include "proxy/definition/MsgDefLookups.h"

#include "proxy/definition/CustomDataPickerRegistry.h"

#include <cstddef>
#include <stdexcept>

namespace TealProxy {

using namespace Forms::Engine;

namespace {

// The last fallback of GetSetName, used when neither the set list nor the definition's pseudo sets
// know the number.
const char* PseudoSetName(int n)
{
    switch (n) {
    case kUnrecognisedSetId:
        return "UNRECOG";
    case kAmpnSetId:
        return "AMPN";
    case kNarrSetId:
        return "NARR";
    case kRmksSetId:
        return "RMKS";
    default:
        return nullptr;
    }
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // A search that starts at position 0 can match only at the start, so "ar-SA" passes for "ar"
    // while "bar" does not.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

// Throws invalid_argument for an empty holder and runtime_error when the engine returns no
// definition or no set list; BuildIndexes needs both records, and AttachPickers then writes into
// the set definitions it indexed.
MsgDefLookups::MsgDefLookups(TemplateEntryHolder templateEntry) : templateEntry_(std::move(templateEntry))
{
    if (!templateEntry_) {
        throw std::invalid_argument("A message-definition view needs a template entry");
    }
    // Seen before the record is read: a save of it by someone else after this point then shows.
    if (!GetTemplateId().IsStandard()) {
        templateFileSeen_ = SeeFile(GetTemplatePath(GetTemplateId()));
    }
    templateSettings_ = GetMtfTemplate(GetTemplateId());
    auto [definition, sets] = GetDeepMsgDef(GetMsgId());
    if (!definition || !sets) {
        throw std::runtime_error("The forms engine gave no definition for " + templateEntry_->identifier);
    }
    messageDefinition_ = definition;
    setDefinitions_ = sets;
    classDefinition_ = GetClassDefinition(templateEntry_->baseline, templateEntry_->identifier);
    BuildIndexes();
    AttachPickers();
    // The description is the title, or the template name when the description is empty.
    title_ = !templateEntry_->description.empty() ? templateEntry_->description : templateEntry_->name;
}

MsgDefLookups::~MsgDefLookups() = default;

MsgId MsgDefLookups::GetMsgId() const
{
    return MsgId{templateEntry_->identifier, templateEntry_->baseline, templateEntry_->basicTemplate};
}

TemplateId MsgDefLookups::GetTemplateId() const
{
    return TemplateId{templateEntry_->identifier, templateEntry_->baseline, templateEntry_->basicTemplate,
                      templateEntry_->number};
}

void MsgDefLookups::BuildIndexes()
{
    // Set numbers are the 1-based positions in the definition's set list: the third entry gets
    // number 3 in both setKeys_ and setEntryById_.
    int n = 0;
    for (const auto& entry : messageDefinition_->sets) {
        ++n;
        setKeys_[n] = entry.shortName;
        setEntryById_[n] = &entry;
    }
    for (const auto& set : setDefinitions_->sets) {
        const std::string& key = set.key;
        for (const auto& fixed : set.fixedValues) {
            fixedValueByPosition_[SetFieldKey{key, fixed.position}] = &fixed;
        }
        setDefinitionByKey_[key] = &set;
        for (const auto& field : set.fields) {
            // Fields are indexed by key alone across all sets, so a key found in two sets keeps
            // the entry of the later set.
            fieldEntryByName_[field.key] = &field;
        }
    }
    for (const auto& pseudo : messageDefinition_->pseudoSets) {
        pseudoSetKeys_[pseudo.number] = pseudo.shortName;
    }
    // setKeys_ is ordered by number, so the break ends the loop at the first pseudo number; the
    // vector grows to number + 1 at each step so its index equals the set number.
    for (const auto& [number, key] : setKeys_) {
        if (number >= kUnrecognisedSetId) {
            break; // asked for by the numbers of pseudo sets
        }
        setDefinitionByNumber_.resize(static_cast<std::size_t>(number) + 1, nullptr);
        setDefinitionByNumber_[static_cast<std::size_t>(number)] =
            key.empty() ? nullptr : FindSetDefinition(key);
    }
    // Keyed by set number and position, unlike fixedValueByPosition_, which is keyed by set key.
    for (const auto& fixed : messageDefinition_->fixedValues) {
        fixedFieldValues_[FixedKey{fixed.setNumber, fixed.position}] = &fixed;
    }
}

void MsgDefLookups::AttachPickers()
{
    // The engine hands every document its own copy of the set definitions, so the picker slots
    // written here belong to this document alone.
    CustomDataPickerRegistry registry;
    // Each field of each set asks the registry for its picker; only "CustomPositionPicker" fields
    // also ask for a format.
    const auto& t = *templateEntry_;
    for (auto& set : setDefinitions_->sets) {
        for (auto& field : set.fields) {
            field.pickerName =
                registry.LookupPicker(t.identifier, t.baseline, t.basicTemplate, set.key, field.key);
            if (field.pickerName == "CustomPositionPicker") {
                field.pickerFormat =
                    registry.LookupFormat(t.identifier, t.baseline, t.basicTemplate, set.key, field.key);
            }
        }
    }
}

const std::string& MsgDefLookups::GetSetKey(int setNumber) const
{
    // The returned reference points into a std::map, whose elements do not move when later numbers
    // are inserted, so it stays valid for the life of the view.
    auto& keys = setNumber < kUnrecognisedSetId ? setKeys_ : pseudoSetKeys_;
    return keys[setNumber];
}

const SET_DEFINITION_T* MsgDefLookups::FindSetDefinition(const std::string& key) const
{
    auto it = setDefinitionByKey_.find(key);
    return it != setDefinitionByKey_.end() ? it->second : nullptr;
}

const SET_DEFINITION_T* MsgDefLookups::GetSetDefinitionById(int setNumber) const
{
    // The vector answers for the message's own set numbers; zero, negative, pseudo and
    // out-of-range numbers take the slower path through the set key.
    if (setNumber > 0 && static_cast<std::size_t>(setNumber) < setDefinitionByNumber_.size()) {
        return setDefinitionByNumber_[static_cast<std::size_t>(setNumber)];
    }
    const std::string& key = GetSetKey(setNumber);
    return key.empty() ? nullptr : FindSetDefinition(key);
}

const MsgDefSetEntry* MsgDefLookups::GetSetDefinitionEntry(int setNumber) const
{
    auto it = setEntryById_.find(setNumber);
    return it != setEntryById_.end() ? it->second : nullptr;
}

const FieldDefEntry* MsgDefLookups::GetFieldDefinition(int setNumber, int fieldNumber) const
{
    const SET_DEFINITION_T* set = GetSetDefinitionById(setNumber);
    return set ? set->Field(fieldNumber) : nullptr;
}

std::string MsgDefLookups::GetSetName(int setNumber, bool longName) const
{
    // Names are looked up in order: the set list, then the definition's pseudo sets, then the
    // built-in pseudo names, and finally "unknown".
    if (const MsgDefSetEntry* entry = GetSetDefinitionEntry(setNumber)) {
        return longName ? entry->longName : entry->shortName;
    }
    for (const auto& pseudo : messageDefinition_->pseudoSets) {
        if (pseudo.number == setNumber) {
            return longName ? pseudo.longName : pseudo.shortName;
        }
    }
    if (const char* name = PseudoSetName(setNumber)) {
        return name;
    }
    return "unknown";
}

std::string MsgDefLookups::GetSetLongName(int setNumber, bool longName) const
{
    // Empty for a number with no set entry; an entry whose long name is empty borrows the name of
    // the next defined set, so set 4 without a long name and set 5 defined gives set 5's name,
    // long or short according to the flag.
    const MsgDefSetEntry* entry = GetSetDefinitionEntry(setNumber);
    if (!entry) {
        return {};
    }
    if (!entry->longName.empty()) {
        return entry->longName;
    }
    return GetSetName(NextDefinedSetId(setNumber), longName);
}

int MsgDefLookups::NextDefinedSetId(int setNumber) const
{
    // Scans upward from the following number to the definition's entry count; count + 1 means that
    // no defined set follows.
    int count = messageDefinition_->entryCount;
    for (int n = setNumber + 1; n <= count; ++n) {
        if (GetSetDefinitionById(n)) {
            return n;
        }
    }
    return count + 1;
}

std::string MsgDefLookups::GetStandardName() const
{
    // A missing class definition counts as 0 and so gives "UNKNOWN".
    switch (classDefinition_ ? classDefinition_->standard : 0) {
    case 1:
        return "ADATP3";
    case 2:
        return "SCODAF";
    case 4:
        return "USMTF";
    case 8:
        return "ADFORMS";
    case 16:
        return "VMF";
    case 32:
        return "OTHGOLD";
    case 64:
        return "TEDIR";
    case -1:
        return "ALL";
    default:
        return "UNKNOWN";
    }
}

bool MsgDefLookups::IsVmf() const
{
    return classDefinition_ && classDefinition_->standard == kStdVmf;
}

char MsgDefLookups::GetNoDataMarker() const
{
    // '-' is the marker when there is no class definition.
    return classDefinition_ ? classDefinition_->noDataMarker : '-';
}

int MsgDefLookups::GetRemarksSetting() const
{
    return messageDefinition_->remarks;
}

bool MsgDefLookups::IsAmpnEnabled() const
{
    // A pseudo set counts as enabled when its number resolves, through the pseudo set keys, to a
    // set definition.
    return GetSetDefinitionById(kAmpnSetId) != nullptr;
}

bool MsgDefLookups::IsNarrEnabled() const
{
    return GetSetDefinitionById(kNarrSetId) != nullptr;
}

bool MsgDefLookups::IsRightToLeft() const
{
    const std::string& language = templateEntry_->language;
    return StartsWith(language, "ar") || StartsWith(language, "he") || StartsWith(language, "iw");
}

// Only the first GEODATUM set in this sibling list decides, without looking into segments: a
// missing set or a datum with no value counts as WGS84, and otherwise only "WGE" or "W84" does.
bool MsgDefLookups::UsesWgs84Datum(const MtfNode* first) const
{
    for (const MtfNode* n = first; n; n = n->next) {
        if (n->GetType() != kMtfSet || GetSetKey(n->GetSetNumber()) != "GEODATUM") {
            continue;
        }
        const MtfNode* datum = n->GetFirstChild();
        if (!HasValue(datum)) {
            return true;
        }
        std::string text = datum->GetValueText();
        return text == "WGE" || text == "W84";
    }
    return true;
}

// A container has a value when any descendant has one; the first field of a GENTEXT set never
// counts, and a text that is exactly the no-data marker, such as "-", counts as empty while "--"
// counts as a value.
bool MsgDefLookups::HasValue(const MtfNode* node) const
{
    if (!node) {
        return false;
    }
    if (node->IsContainer()) {
        for (const MtfNode* c = node->GetFirstChild(); c; c = c->next) {
            if (HasValue(c)) {
                return true;
            }
        }
        return false;
    }
    if (node->GetFieldNumber() == 1 && GetSetKey(node->GetSetNumber()) == "GENTEXT") {
        return false;
    }
    const char* text = node->GetText();
    if (!text || !*text) {
        return false;
    }
    return !(text[0] == GetNoDataMarker() && text[1] == '\0');
}

bool MsgDefLookups::ContainsUnrecognisedSet(const MtfNode* first) const
{
    // The search recurses into segments only; the children of sets are not searched.
    for (const MtfNode* n = first; n; n = n->next) {
        if (n->GetSetNumber() == kUnrecognisedSetId && n->GetType() == kMtfSet) {
            return true;
        }
        if (n->GetType() == kMtfSegment && ContainsUnrecognisedSet(n->GetFirstChild())) {
            return true;
        }
    }
    return false;
}

bool MsgDefLookups::IsGroupCapableSet(int setNumber) const
{
    if (IsPseudoSetId(setNumber)) {
        return false;
    }
    const SET_DEFINITION_T* set = GetSetDefinitionById(setNumber);
    if (!set) {
        return false;
    }
    // The first nonzero group number among the fields decides: with groups 0, 0, 1 the set is
    // capable; with 0, 2 it is not; with no group at all, only bit 0 of the entry's flags makes it
    // capable.
    int group = 0;
    for (const auto& field : set->fields) {
        if (field.group != 0) {
            group = field.group;
            break;
        }
    }
    if (group > 1) {
        return false;
    }
    const MsgDefSetEntry* entry = GetSetDefinitionEntry(setNumber);
    return (entry && (entry->flags & 1U) != 0) || group == 1;
}

int MsgDefLookups::GetMsgIdSetNumber() const
{
    if (!messageDefinition_) {
        return -1;
    }
    // Uses the same 1-based numbering as BuildIndexes; -1 when no entry is named MSGID.
    int n = 0;
    for (const auto& entry : messageDefinition_->sets) {
        ++n;
        if (entry.shortName == "MSGID") {
            return n;
        }
    }
    return -1;
}

bool MsgDefLookups::IsSpecialFieldType(const FieldDefEntry* entry)
{
    if (!entry) {
        return false;
    }
    switch (entry->format) {
    case 'B':
    case 'L':
    case 'P':
    case 'S':
    case 'V':
        return true;
    default:
        return false;
    }
}

ClassDefHolder MsgDefLookups::GetClassDefinition(const std::string& classText, const std::string& lemcText)
{
    // The two texts are joined with "##" into one cache key, and whatever the engine returns is
    // cached, an empty holder included, so each pair is fetched at most once per view.
    std::string key = classText + "##" + lemcText;
    if (auto it = classDefinitionCache_.find(key); it != classDefinitionCache_.end()) {
        return it->second;
    }
    ClassDefHolder def = GetClsDef(ClassId{classText}, LemcId{lemcText});
    classDefinitionCache_[key] = def;
    return def;
}

std::string MsgDefLookups::GetLegalChars(const std::string& fieldKey, const std::string& classText,
                                         char typeLetter, int option)
{
    // The cache is keyed by field key alone, so a later call for the same key returns the first
    // result whatever its class text, type letter or option.
    if (auto it = legalCharsCache_.find(fieldKey); it != legalCharsCache_.end()) {
        return it->second;
    }
    ClassDefHolder cls = GetClassDefinition(classText, templateEntry_->identifier);
    FieldId field{templateEntry_->identifier, classText, templateEntry_->basicTemplate, fieldKey};
    std::string chars;
    Forms::Engine::GetLegalChars(cls.Get(), field, option, typeLetter == 'F' || typeLetter == 'f', chars);
    legalCharsCache_[fieldKey] = chars;
    return chars;
}

std::string MsgDefLookups::GetFieldLabel(int setNumber, int position) const
{
    const MtfTemplate* settings = templateSettings_.Get();
    // Empty when there are no template settings or no custom name for this position.
    const char* label = settings ? settings->GetCustomFieldName(setNumber, position) : nullptr;
    return label ? std::string(label) : std::string();
}

const FieldDefEntry* MsgDefLookups::FindFieldEntryByName(const std::string& name) const
{
    auto it = fieldEntryByName_.find(name);
    return it != fieldEntryByName_.end() ? it->second : nullptr;
}

const MsgDefFixedValue* MsgDefLookups::GetFixedFieldValue(int setNumber, int position) const
{
    auto it = fixedFieldValues_.find(FixedKey{setNumber, position});
    return it != fixedFieldValues_.end() ? it->second : nullptr;
}

} // namespace TealProxy
