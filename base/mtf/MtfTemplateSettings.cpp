// Range lists and the setters of per-set template customisations.
#include "base/mtf/MtfTemplateSettings.h"

#include <utility>

namespace Forms::Engine {

namespace {

// A run is usable only when it has 1 to kMaxRangeRunValues values. The count is a long long
// because {INT_MIN, INT_MAX} spans 2^32 values. For example, {5, 3} gives -1 and {1, 65537} gives
// 65537, so both are refused, while {1, 65536} passes.
bool IsUsableRun(const MtfValueRange& run)
{
    const long long count = static_cast<long long>(run.last) - run.first + 1;
    return count > 0 && count <= kMaxRangeRunValues;
}

} // namespace

// Reading stops at the first 0, so 0 can never be a stored value. Only a value exactly one above
// the current run's end extends that run; a repeat (3, 3) or a descent (5, 4) opens a new run.
MtfValueRangeList RangesFromArray(const int* values)
{
    MtfValueRangeList runs;
    if (!values) {
        return runs;
    }
    for (const int* value = values; *value != 0; ++value) {
        // Both sides are widened so that INT_MAX + 1 cannot overflow. For INT_MAX then INT_MIN, it
        // compares -2147483648 with 2147483648 and opens a new run.
        if (!runs.empty() && static_cast<long long>(*value) == static_cast<long long>(runs.back().last) + 1) {
            runs.back().last = *value;
        } else {
            runs.push_back({*value, *value});
        }
    }
    return runs;
}

// Two passes use the same IsUsableRun test. The first sums the values to size the buffer, plus one
// slot for the terminating 0; the second fills it. Because both passes skip the same runs, the
// write index cannot pass the counted length.
std::unique_ptr<int[]> RangesToArray(const MtfValueRangeList& runs)
{
    long long count = 0;
    for (const MtfValueRange& run : runs) {
        if (IsUsableRun(run)) {
            count += static_cast<long long>(run.last) - run.first + 1;
        }
    }
    // An empty list, or one made only of refused runs, gives null rather than an array holding
    // just the terminator.
    if (count <= 0) {
        return nullptr;
    }
    auto values = std::make_unique<int[]>(static_cast<std::size_t>(count) + 1);
    std::size_t at = 0;
    for (const MtfValueRange& run : runs) {
        if (!IsUsableRun(run)) {
            continue;
        }
        // The counter is a long long because an int counter would overflow instead of stopping on
        // a run that ends at INT_MAX.
        for (long long value = run.first; value <= run.last; ++value) {
            values[at++] = static_cast<int>(value);
        }
    }
    values[at] = 0;
    return values;
}

// A linear scan in stored order. Because the value is a long long, a caller's sum past int range
// is compared as is and matches no run. A reversed run matches nothing.
bool RangesContain(const MtfValueRangeList& runs, long long value)
{
    for (const MtfValueRange& run : runs) {
        if (value >= run.first && value <= run.last) {
            return true;
        }
    }
    return false;
}

bool MtfFieldSettings::IsEmpty() const
{
    return (flags & kHidden) == 0 && hiddenAlternatives.empty() && customAlternativeNames.empty() &&
           defaultAlternative == 0 && customFieldName.empty() && customHelpText.empty();
}

// kDefaultIsVariable is not checked, so an entry holding only that bit counts as empty.
bool MtfSubfieldSettings::IsEmpty() const
{
    return (flags & (kHidden | kReuseLastValue)) == 0 && favoriteValues.empty() && hiddenValues.empty() &&
           legalValueDescriptions.empty() && defaultValue.empty() && customSubfieldName.empty();
}

// The result points into the map and stays valid until a setter erases this entry for being empty.
const MtfFieldSettings* MtfSetSettings::FindField(int position) const
{
    const auto found = fields.find(position);
    return found == fields.end() ? nullptr : &found->second;
}

const MtfSubfieldSettings* MtfSetSettings::FindSubfield(int alternative, int component) const
{
    const auto found = subfields.find({alternative, component});
    return found == subfields.end() ? nullptr : &found->second;
}

// This is the shared path of the field setters. A missing entry is created only when creates is
// true; otherwise nothing happens and change never runs. After change, the entry is erased once
// IsEmpty finds nothing left, so every entry these setters leave holds something.
template <typename Change>
void MtfSetSettings::UpdateField(int position, bool creates, Change change)
{
    auto found = fields.find(position);
    if (found == fields.end()) {
        if (!creates) {
            return;
        }
        found = fields.emplace(position, MtfFieldSettings{}).first;
    }
    change(found->second);
    if (found->second.IsEmpty()) {
        fields.erase(found);
    }
}

// The same create, change and erase-if-empty steps as the field path, keyed by alternative, then
// component.
template <typename Change>
void MtfSetSettings::UpdateSubfield(int alternative, int component, bool creates, Change change)
{
    const MtfSubfieldKey key{alternative, component};
    auto found = subfields.find(key);
    if (found == subfields.end()) {
        if (!creates) {
            return;
        }
        found = subfields.emplace(key, MtfSubfieldSettings{}).first;
    }
    change(found->second);
    if (found->second.IsEmpty()) {
        subfields.erase(found);
    }
}

namespace {

void SetBit(int& flags, int bit, bool on)
{
    flags = on ? (flags | bit) : (flags & ~bit);
}

} // namespace

void MtfSetSettings::SetHideSection(bool hide)
{
    SetBit(flags, kHideSection, hide);
}

void MtfSetSettings::SetCustomSectionName(const std::string& name)
{
    customSectionName = name;
}

// Unhiding a field that has no entry does nothing. On an entry that still holds, say, help text,
// it only clears the bit.
void MtfSetSettings::SetHideField(int position, bool hide)
{
    UpdateField(position, hide,
                [&](MtfFieldSettings& field) { SetBit(field.flags, MtfFieldSettings::kHidden, hide); });
}

void MtfSetSettings::SetFieldCustomName(int position, const std::string& name)
{
    UpdateField(position, !name.empty(), [&](MtfFieldSettings& field) { field.customFieldName = name; });
}

void MtfSetSettings::SetCustomHelpText(int position, const std::string& text)
{
    UpdateField(position, !text.empty(), [&](MtfFieldSettings& field) { field.customHelpText = text; });
}

void MtfSetSettings::SetDefaultAlternative(int position, int alternative)
{
    UpdateField(position, alternative != 0,
                [&](MtfFieldSettings& field) { field.defaultAlternative = alternative; });
}

void MtfSetSettings::SetCustomAlternativeNames(int position, MtfIndexedTextList names)
{
    UpdateField(position, !names.empty(),
                [&](MtfFieldSettings& field) { field.customAlternativeNames = std::move(names); });
}

void MtfSetSettings::SetHiddenAlternatives(int position, const int* values)
{
    // The runs are built first so that the create test can use them. A null or {0} array gives no
    // runs, which clears an existing list and creates nothing new.
    MtfValueRangeList runs = RangesFromArray(values);
    UpdateField(position, !runs.empty(),
                [&](MtfFieldSettings& field) { field.hiddenAlternatives = std::move(runs); });
}

void MtfSetSettings::SetHideSubfield(int alternative, int component, bool hide)
{
    UpdateSubfield(alternative, component, hide, [&](MtfSubfieldSettings& subfield) {
        SetBit(subfield.flags, MtfSubfieldSettings::kHidden, hide);
    });
}

void MtfSetSettings::SetSubfieldCustomName(int alternative, int component, const std::string& name)
{
    UpdateSubfield(alternative, component, !name.empty(),
                   [&](MtfSubfieldSettings& subfield) { subfield.customSubfieldName = name; });
}

void MtfSetSettings::SetDefaultValue(int alternative, int component, const std::string& value,
                                     bool isVariable)
{
    // The value and the variable bit change together. With an empty value on a missing entry, the
    // call returns before either is touched.
    UpdateSubfield(alternative, component, !value.empty(), [&](MtfSubfieldSettings& subfield) {
        subfield.defaultValue = value;
        SetBit(subfield.flags, MtfSubfieldSettings::kDefaultIsVariable, isVariable);
    });
}

void MtfSetSettings::SetHiddenValues(int alternative, int component, const int* values)
{
    MtfValueRangeList runs = RangesFromArray(values);
    UpdateSubfield(alternative, component, !runs.empty(),
                   [&](MtfSubfieldSettings& subfield) { subfield.hiddenValues = std::move(runs); });
}

void MtfSetSettings::SetLegalValueDescriptions(int alternative, int component,
                                               MtfIndexedTextList descriptions)
{
    UpdateSubfield(alternative, component, !descriptions.empty(), [&](MtfSubfieldSettings& subfield) {
        subfield.legalValueDescriptions = std::move(descriptions);
    });
}

} // namespace Forms::Engine
