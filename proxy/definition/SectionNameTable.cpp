/*
 * Keeps two maps from set number to pattern entry, one for custom patterns and one for
 * general-text names, and expands a pattern into a display name. Format does the expansion: a
 * "%Nv" placeholder takes the N-th field of a node through FieldValueOfNode, and a "%Nd" one asks
 * the node or owner_ for the definition text. Every inserted value goes through CapitaliseCaption.
 * SetCustomName formats in storing mode, which stops at an unresolved "%Nd"; DisplayName and
 * FormatPattern do not.
 */
#include "proxy/definition/SectionNameTable.h"

#include "proxy/definition/FieldValueManager.h"
#include "proxy/definition/TextCase.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace TealProxy {

using namespace Forms::Engine;

namespace {

// The number after a "%" read as atoi would (blanks, sign, digits; anything else ends it), but
// clamped instead of overflowing on long digit runs.
int PlaceholderNumber(const std::string& text, std::size_t from)
{
    errno = 0;
    // strtol skips leading blanks and takes a sign; with no digits it gives 0, which
    // FieldValueOfNode rejects as below 1.
    long value = std::strtol(text.c_str() + from, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

std::string CompositeText(const MtfNode* composite)
{
    std::string out;
    for (const MtfNode* c = composite->GetFirstChild(); c; c = c->next) {
        if (const char* t = c->GetText()) {
            out += t;
        }
    }
    return out;
}

std::string FieldText(const MtfNode* field)
{
    if (field->GetType() == kMtfComposite) {
        return CompositeText(field);
    }
    const char* t = field->GetText();
    return t ? std::string(t) : std::string();
}

} // namespace

void SectionNameTable::NumberGeneralTexts(const MESSAGE_DEFINITION_T& definition)
{
    int f = 0;
    for (const auto& entry : definition.sets) {
        // f is the 1-based position in the set list and counts every entry, so a "GENTEXT" third
        // entry is set number 3.
        ++f;
        if (entry.shortName != "GENTEXT") {
            continue;
        }
        // This also stores "%1d" as the custom pattern of that set, which DisplayName then finds
        // first.
        std::string name = SetCustomName(f, "%1d", nullptr);
        generalTextNames_[f] = Entry{f, name};
    }
}

void SectionNameTable::LoadCustomNames(const std::map<int, MtfSetSettings>& settings)
{
    for (const auto& [number, set] : settings) {
        if (!set.customSectionName.empty()) {
            customNames_[set.setNumber] = Entry{set.setNumber, set.customSectionName};
        }
    }
}

std::string SectionNameTable::SetCustomName(int setNumber, const std::string& pattern, const MtfNode* node)
{
    if (pattern.empty()) {
        customNames_.erase(setNumber);
    } else {
        customNames_[setNumber] = Entry{setNumber, pattern};
    }
    return Format(setNumber, pattern, node, true);
}

std::string SectionNameTable::DisplayName(int setNumber, const MtfNode* node)
{
    if (auto it = customNames_.find(setNumber); it != customNames_.end()) {
        return FormatPattern(setNumber, std::string(it->second.text), node);
    }
    if (auto it = generalTextNames_.find(setNumber); it != generalTextNames_.end()) {
        return FormatPattern(setNumber, std::string(it->second.text), node);
    }
    return {};
}

std::string SectionNameTable::NameForId(int setNumber)
{
    return DisplayName(setNumber, nullptr);
}

std::string SectionNameTable::FormatPattern(int setNumber, const std::string& pattern, const MtfNode* node)
{
    return Format(setNumber, pattern, node, false);
}

std::string SectionNameTable::Format(int setNumber, const std::string& pattern, const MtfNode* node,
                                     bool storing)
{
    std::string text = pattern;
    std::size_t search = 0;
    for (;;) {
        std::size_t percent = text.find('%', search);
        if (percent == std::string::npos) {
            return text;
        }
        search = percent + 1;
        // The nearer of the first 'v' and the first 'd' after the '%' ends the placeholder,
        // whatever lies between. npos is the largest value, so a missing letter loses the
        // comparison. Example: in "%1d %2v" the first '%' sees 'd' at 2 and 'v' at 6, so it takes
        // "%1d".
        std::size_t v = text.find('v', percent + 1);
        std::size_t d = text.find('d', percent + 1);
        if (v == std::string::npos && d == std::string::npos) {
            continue;
        }
        bool isValue = v < d;
        std::size_t last = isValue ? v : d;
        int number = PlaceholderNumber(text, percent + 1);
        std::string value;
        if (isValue) {
            value = FieldValueOfNode(node, number);
        } else {
            // When displaying with a node, the node's own field is tried first; when storing, only
            // general-text sets do so, and otherwise the owner answers.
            bool nodeFirst = node && (!storing || generalTextNames_.count(setNumber) != 0);
            if (nodeFirst) {
                value = FieldValueOfNode(node, number);
            }
            if (value.empty()) {
                value = node ? owner_->GetNodeValueText(node, number, 0)
                             : owner_->GetFieldValueText(setNumber, number, number, 0);
            }
        }
        CapitaliseCaption(value);
        // Storing mode returns the text as expanded so far, keeping this placeholder and
        // everything after it.
        if (!isValue && value.empty() && storing) {
            return text;
        }
        text.replace(percent, last - percent + 1, value);
        // Go on after the inserted value: a value holding "%..v" must never be expanded again.
        search = percent + value.size();
    }
}

std::string SectionNameTable::FieldValueOfNode(const MtfNode* node, int n)
{
    if (!node) {
        return {};
    }
    if (node->GetType() == kMtfSegment) {
        return FieldValueOfNode(node->GetFirstChild(), n);
    }
    if (node->GetType() != kMtfSet || n < 1) {
        return {};
    }
    int count = 0;
    // A field group counts as its members, not as itself: for children [A, group {B, C}, D], n = 3
    // gives C and n = 4 gives D.
    for (const MtfNode* child = node->GetFirstChild(); child; child = child->next) {
        if (child->GetType() == kMtfFieldGroup) {
            for (const MtfNode* member = child->GetFirstChild(); member; member = member->next) {
                if (++count == n) {
                    return FieldText(member);
                }
            }
            continue;
        }
        if (++count == n) {
            return FieldText(child);
        }
    }
    return {};
}

} // namespace TealProxy
