// Template record: deep copies of its tree and the lookups over its customisations.
#include "base/mtf/MtfTemplate.h"

#include "base/mtf/MtfNodeCopy.h"

namespace Forms::Engine {

namespace {

// Deep copy through CopyMtfNodeList; its return code is not needed here, because an empty source
// leaves the copy null and a failed node allocation throws std::bad_alloc after freeing what was
// already copied.
MtfNodeList CopyOf(const MtfNode* list)
{
    MtfNodeList copy;
    CopyMtfNodeList(list, copy); // an empty list copies to null
    return copy;
}

// Empty counts as not customised. The pointer points into the settings entry's own string, so it
// lives only as long as that entry and its text.
const char* NullWhenEmpty(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

// The tree gets freshly allocated nodes, so the two templates never free the same node; the copied
// nodes share their engine-owned name texts.
MtfTemplate::MtfTemplate(const MtfTemplate& other)
    : identifier_(other.identifier_), flags_(other.flags_), tree_(CopyOf(other.tree_.get())),
      settings_(other.settings_), customFile_(other.customFile_),
      applyHiddenSettings_(other.applyHiddenSettings_), extraText_(other.extraText_)
{
}

// Copy-then-move: the whole copy is built first, so if copying the tree throws, *this keeps its
// old contents, and the noexcept move cannot fail halfway.
MtfTemplate& MtfTemplate::operator=(const MtfTemplate& other)
{
    if (this != &other) {
        MtfTemplate copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Only the kIsDefault bit changes; kHideToc and any other bits are kept.
void MtfTemplate::SetIsDefault(bool isDefault)
{
    flags_ = isDefault ? (flags_ | kIsDefault) : (flags_ & ~kIsDefault);
}

// The stored bit has the opposite sense: showing clears kHideToc. Example: flags_ 3 with
// SetShowToc(true) gives 1.
void MtfTemplate::SetShowToc(bool show)
{
    flags_ = show ? (flags_ & ~kHideToc) : (flags_ | kHideToc);
}

// The caller owns the returned list; an empty tree gives null.
MtfNodeList MtfTemplate::CopyTree() const
{
    return CopyOf(tree_.get());
}

// The copy is made before the old tree is released, so passing GetTree() itself works, and a
// throwing copy leaves tree_ unchanged.
void MtfTemplate::SetTree(const MtfNode* list)
{
    tree_ = CopyOf(list);
}

// try_emplace builds MtfSetSettings from setNumber only when the key is absent and otherwise
// returns the existing entry. std::map keeps the reference valid across later inserts.
MtfSetSettings& MtfTemplate::GetOrAddSetSettings(int setNumber)
{
    return settings_.try_emplace(setNumber, setNumber).first->second;
}

const MtfSetSettings* MtfTemplate::FindSetSettings(int setNumber) const
{
    const auto found = settings_.find(setNumber);
    return found == settings_.end() ? nullptr : &found->second;
}

// Null when the set has no settings; otherwise the set's own lookup decides.
const MtfFieldSettings* MtfTemplate::FindField(int setNumber, int position) const
{
    const MtfSetSettings* set = FindSetSettings(setNumber);
    return set ? set->FindField(position) : nullptr;
}

const MtfSubfieldSettings* MtfTemplate::FindSubfield(int setNumber, int alternative, int component) const
{
    const MtfSetSettings* set = FindSetSettings(setNumber);
    return set ? set->FindSubfield(alternative, component) : nullptr;
}

// A set with no settings counts as visible.
bool MtfTemplate::IsSetHidden(int setNumber) const
{
    const MtfSetSettings* set = FindSetSettings(setNumber);
    return set && (set->flags & MtfSetSettings::kHideSection) != 0;
}

// Null both for a set without settings and for an empty name.
const char* MtfTemplate::GetCustomSectionName(int setNumber) const
{
    const MtfSetSettings* set = FindSetSettings(setNumber);
    return set ? NullWhenEmpty(set->customSectionName) : nullptr;
}

bool MtfTemplate::IsFieldHidden(int setNumber, int position) const
{
    const MtfFieldSettings* field = FindField(setNumber, position);
    return field && (field->flags & MtfFieldSettings::kHidden) != 0;
}

// Unlike the section name, "" rather than null when nothing is customised.
const char* MtfTemplate::GetCustomFieldName(int setNumber, int position) const
{
    const MtfFieldSettings* field = FindField(setNumber, position);
    return field ? field->customFieldName.c_str() : "";
}

const char* MtfTemplate::GetCustomHelpText(int setNumber, int position) const
{
    const MtfFieldSettings* field = FindField(setNumber, position);
    return field ? field->customHelpText.c_str() : "";
}

// 0 when the field has no settings.
int MtfTemplate::GetDefaultAlternative(int setNumber, int position) const
{
    const MtfFieldSettings* field = FindField(setNumber, position);
    return field ? field->defaultAlternative : 0;
}

// An empty name list is reported as none.
const MtfIndexedTextList* MtfTemplate::GetCustomAlternativeNames(int setNumber, int position) const
{
    const MtfFieldSettings* field = FindField(setNumber, position);
    return field && !field->customAlternativeNames.empty() ? &field->customAlternativeNames : nullptr;
}

std::unique_ptr<int[]> MtfTemplate::GetHiddenAlternatives(int setNumber, int position) const
{
    const MtfFieldSettings* field = FindField(setNumber, position);
    return field ? RangesToArray(field->hiddenAlternatives) : nullptr;
}

// The sum is widened to long long so it cannot overflow int. Example: position 10 and index 3 look
// up 13.
bool MtfTemplate::IsAlternativeHidden(int setNumber, int position, int index) const
{
    const MtfFieldSettings* field = FindField(setNumber, position);
    return field && RangesContain(field->hiddenAlternatives, static_cast<long long>(position) + index);
}

// An empty name gives null, as GetCustomSectionName does.
const char* MtfTemplate::GetCustomSubfieldName(int setNumber, int alternative, int component) const
{
    const MtfSubfieldSettings* subfield = FindSubfield(setNumber, alternative, component);
    return subfield ? NullWhenEmpty(subfield->customSubfieldName) : nullptr;
}

const char* MtfTemplate::GetDefaultValue(int setNumber, int alternative, int component) const
{
    const MtfSubfieldSettings* subfield = FindSubfield(setNumber, alternative, component);
    return subfield ? NullWhenEmpty(subfield->defaultValue) : nullptr;
}

bool MtfTemplate::GetDefaultIsVariable(int setNumber, int alternative, int component) const
{
    const MtfSubfieldSettings* subfield = FindSubfield(setNumber, alternative, component);
    return subfield && (subfield->flags & MtfSubfieldSettings::kDefaultIsVariable) != 0;
}

// Locked is read from the subfield's kHidden bit.
bool MtfTemplate::GetDefaultValueLocked(int setNumber, int alternative, int component) const
{
    const MtfSubfieldSettings* subfield = FindSubfield(setNumber, alternative, component);
    return subfield && (subfield->flags & MtfSubfieldSettings::kHidden) != 0;
}

bool MtfTemplate::GetReuseLastValue(int setNumber, int alternative, int component) const
{
    const MtfSubfieldSettings* subfield = FindSubfield(setNumber, alternative, component);
    return subfield && (subfield->flags & MtfSubfieldSettings::kReuseLastValue) != 0;
}

// Gives the same result as GetReuseLastValue.
bool MtfTemplate::HasReuseLastValue(int setNumber, int alternative, int component) const
{
    return GetReuseLastValue(setNumber, alternative, component);
}

// Null when the subfield has no settings.
std::unique_ptr<int[]> MtfTemplate::GetFavoriteValues(int setNumber, int alternative, int component) const
{
    const MtfSubfieldSettings* subfield = FindSubfield(setNumber, alternative, component);
    return subfield ? RangesToArray(subfield->favoriteValues) : nullptr;
}

std::unique_ptr<int[]> MtfTemplate::GetHiddenValues(int setNumber, int alternative, int component) const
{
    const MtfSubfieldSettings* subfield = FindSubfield(setNumber, alternative, component);
    return subfield ? RangesToArray(subfield->hiddenValues) : nullptr;
}

// An empty description list is reported as null.
const MtfIndexedTextList* MtfTemplate::GetLegalValueDescriptions(int setNumber, int alternative,
                                                                 int component) const
{
    const MtfSubfieldSettings* subfield = FindSubfield(setNumber, alternative, component);
    return subfield && !subfield->legalValueDescriptions.empty() ? &subfield->legalValueDescriptions
                                                                 : nullptr;
}

} // namespace Forms::Engine
