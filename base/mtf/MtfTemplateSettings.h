// Per-set customisations of a user template: hidden sets, fields, alternatives and values, custom
// names and help texts, default and favourite values. Entries exist only while they hold something.
#pragma once

#include <compare>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Forms::Engine {

// A run of consecutive non-zero integers, first..last.
struct MtfValueRange
{
    int first = 0;
    int last = 0;

    bool operator==(const MtfValueRange&) const = default;
};
using MtfValueRangeList = std::vector<MtfValueRange>;

// A run longer than this is refused when a list is expanded (lists come from imported files).
constexpr long long kMaxRangeRunValues = 65536;

// Runs from a zero-terminated array in its order: a value one above the current run's end extends
// the run, any other value starts a new one (3,4,5,9,1,2 -> 3-5, 9-9, 1-2). Null gives no runs.
MtfValueRangeList RangesFromArray(const int* values);
// Every value of every run followed by 0; null when there are none. Runs with last < first or
// more than kMaxRangeRunValues values are left out.
std::unique_ptr<int[]> RangesToArray(const MtfValueRangeList& runs);
// Whether one of the runs covers the value.
bool RangesContain(const MtfValueRangeList& runs, long long value);

// An index with a text (alternative names, legal value descriptions).
struct MtfIndexedText
{
    int index = 0;
    std::string text;

    bool operator==(const MtfIndexedText&) const = default;
};
using MtfIndexedTextList = std::vector<MtfIndexedText>;

// Customisation of one field position of a set.
struct MtfFieldSettings
{
    static constexpr int kHidden = 1;

    int flags = 0;
    MtfValueRangeList hiddenAlternatives;
    MtfIndexedTextList customAlternativeNames;
    int defaultAlternative = 0; // 0 = none
    std::string customFieldName;
    std::string customHelpText;

    bool IsEmpty() const;
};

// Customisation of one sub-field, keyed by alternative and component.
struct MtfSubfieldSettings
{
    static constexpr int kHidden = 1; // the same bit marks the default value as locked
    static constexpr int kReuseLastValue = 2;
    static constexpr int kDefaultIsVariable = 4;

    int flags = 0;
    MtfValueRangeList favoriteValues;
    MtfValueRangeList hiddenValues;
    MtfIndexedTextList legalValueDescriptions;
    std::string defaultValue; // empty = none
    std::string customSubfieldName;

    bool IsEmpty() const;
};

struct MtfSubfieldKey
{
    int alternative = 0;
    int component = 0;

    auto operator<=>(const MtfSubfieldKey&) const = default;
};

// All customisations of one set. The maps keep their entries in ascending key order.
struct MtfSetSettings
{
    static constexpr int kHideSection = 1;

    explicit MtfSetSettings(int number = 0) : setNumber(number) {}

    int setNumber;
    int flags = 0;
    std::string customSectionName;                           // empty = none
    std::map<int, MtfFieldSettings> fields;                  // by field position
    std::map<MtfSubfieldKey, MtfSubfieldSettings> subfields; // by alternative, then component

    const MtfFieldSettings* FindField(int position) const;
    const MtfSubfieldSettings* FindSubfield(int alternative, int component) const;

    // Each setter creates its entry only for a non-empty, true or non-zero value and removes an
    // entry that it leaves empty. Texts are copied; an empty text clears.
    void SetHideSection(bool hide);
    void SetCustomSectionName(const std::string& name);
    void SetHideField(int position, bool hide);
    void SetFieldCustomName(int position, const std::string& name);
    void SetCustomHelpText(int position, const std::string& text);
    void SetDefaultAlternative(int position, int alternative);
    void SetCustomAlternativeNames(int position, MtfIndexedTextList names);
    // values: zero-terminated, null clears.
    void SetHiddenAlternatives(int position, const int* values);
    void SetHideSubfield(int alternative, int component, bool hide);
    void SetSubfieldCustomName(int alternative, int component, const std::string& name);
    // An empty value stores none; the variable bit follows isVariable.
    void SetDefaultValue(int alternative, int component, const std::string& value, bool isVariable);
    void SetHiddenValues(int alternative, int component, const int* values);
    void SetLegalValueDescriptions(int alternative, int component, MtfIndexedTextList descriptions);

private:
    template <typename Change>
    void UpdateField(int position, bool creates, Change change);
    template <typename Change>
    void UpdateSubfield(int alternative, int component, bool creates, Change change);
};

} // namespace Forms::Engine
