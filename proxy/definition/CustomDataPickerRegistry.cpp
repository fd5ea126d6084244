/*
 * Builds maps from field identifiers to picker names and value formats out of the configuration
 * tree, and answers lookups by matching six-part identifiers against a field's position. The
 * constructor walks every configured assignment. ReadAssignment collects an assignment's picker,
 * format and field list, then RegisterFormat and RegisterPicker store them per identifier, the
 * first assignment of an identifier winning in each map. Only identifiers that split into exactly
 * six parts get an entry in identifiers_. FindMatch scans those entries, and LookupPicker and
 * LookupFormat read their own map with the identifier it finds.
 */
#include "proxy/definition/CustomDataPickerRegistry.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/ProgramLog.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/format.hpp>
#include <boost/regex.hpp>

using TealConfig::ConfigKey;
using TealConfig::GetConfigIterator;

namespace TealProxy {

namespace {

// "007" gives "7" and "000" gives "", so "07" and "7" compare equal in the last two parts.
std::string WithoutLeadingZeros(const std::string& text)
{
    std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// "*" in a configured part matches any value, an empty one included.
bool PartMatches(const std::string& part, const std::string& value)
{
    return part == "*" || part == value;
}

// A key without a text value counts as "", which for the picker makes the assignment invalid.
std::string ValueOf(const ConfigKey& key)
{
    return key.GetTextValue().value_or(std::string());
}

} // namespace

CustomDataPickerRegistry::CustomDataPickerRegistry()
{
    try {
        std::shared_ptr<Forms::ConfigIterator> it = GetConfigIterator(ConfigKeys::DataPickers);
        // Each top-level entry with children is one assignment; entries without children are
        // skipped.
        while (it && it->Next()) {
            if (!it->HasChildren()) {
                continue;
            }
            std::shared_ptr<Forms::ConfigIterator> children = it->GetChildren();
            if (children) {
                ReadAssignment(*children);
            }
        }
    } catch (const std::exception& e) {
        // A failure stops the walk, but assignments registered before it stay in the maps.
        ProgramLog::Log(boost::str(boost::format("Failed to iterate over custom data picker configuration. "
                                                 "Please check Shared.Editor.DataPickers.xml: %1%") %
                                   e.what()));
    }
}

void CustomDataPickerRegistry::ReadAssignment(Forms::ConfigIterator& children)
{
    std::string picker;
    std::string format;
    std::vector<std::string> fields;
    // Within one assignment a repeated key overwrites the earlier value, and each Fields list
    // replaces the previous one; a Fields key without children leaves the earlier list.
    while (children.Next()) {
        const ConfigKey& key = children.GetKey();
        if (key == ConfigKeys::DataPickerPicker) {
            picker = ValueOf(key);
        } else if (key == ConfigKeys::DataPickerFormat) {
            format = ValueOf(key);
        } else if (key == ConfigKeys::DataPickerFields && children.HasChildren()) {
            std::vector<std::string> list;
            std::shared_ptr<Forms::ConfigIterator> entries = children.GetChildren();
            while (entries && entries->Next()) {
                if (entries->GetKey() == ConfigKeys::DataPickerField) {
                    list.push_back(ValueOf(entries->GetKey()));
                }
            }
            fields = std::move(list);
        }
    }
    // An assignment without a picker is dropped whole: its format is not registered either,
    // because the check comes first.
    if (picker.empty()) {
        ProgramLog::Log("Custom data picker configuration does not include name. Please check "
                        "Shared.Editor.DataPickers.xml.");
        return;
    }
    // An empty format is not stored, so LookupFormat for such fields answers "" unless another
    // assignment gives one.
    if (!format.empty()) {
        RegisterFormat(fields, format);
    }
    RegisterPicker(fields, picker);
}

void CustomDataPickerRegistry::RegisterFormat(const std::vector<std::string>& fields,
                                              const std::string& format)
{
    for (const auto& id : fields) {
        formats_.emplace(id, format); // the first assignment of an identifier wins
    }
}

std::vector<std::string> CustomDataPickerRegistry::SplitIdentifier(const std::string& identifier)
{
    // Fixed patterns only; Boost.Regex bounds its own work, so no input can make these run away.
    static const boost::regex kSeparator(R"((?<!\\)\.)");
    static const boost::regex kEscape(R"(\\(.))");
    std::vector<std::string> parts;
    auto start = identifier.begin();
    for (boost::sregex_iterator it(identifier.begin(), identifier.end(), kSeparator), end; it != end; ++it) {
        // Each part is the text between the end of the previous separator and this one, with
        // escapes removed.
        parts.push_back(boost::regex_replace(std::string(start, (*it)[0].first), kEscape, "$1"));
        start = (*it)[0].second;
    }
    // The tail is always added, so n separators give n + 1 parts and an empty identifier gives one
    // empty part.
    parts.push_back(boost::regex_replace(std::string(start, identifier.end()), kEscape, "$1"));
    return parts;
}

void CustomDataPickerRegistry::RegisterPicker(const std::vector<std::string>& fields,
                                              const std::string& picker)
{
    for (const auto& id : fields) {
        // An identifier already given a picker keeps it; later assignments of it are ignored here.
        if (pickers_.count(id) != 0) {
            continue;
        }
        std::vector<std::string> parts;
        try {
            parts = SplitIdentifier(id);
        } catch (const std::runtime_error&) {
            parts.clear(); // a regex limit reached: reported as a malformed identifier below
        }
        // Identifiers with fewer or more than six parts are logged and get neither a picker nor an
        // entry for matching.
        if (parts.size() != 6) {
            ProgramLog::Log("Invalid field identifier format in custom data picker configuration: " + id);
            continue;
        }
        IdentifierParts six;
        for (std::size_t i = 0; i < 6; ++i) {
            // Only the last two parts, the key numbers, lose leading zeros, as the position's
            // numbers do in FindMatch.
            six[i] = i >= 4 ? WithoutLeadingZeros(parts[i]) : parts[i];
        }
        // The picker and the identifier parts are stored together, so every identifier that
        // FindMatch can return has a picker.
        pickers_[id] = picker;
        identifiers_[id] = std::move(six);
    }
}

const std::string* CustomDataPickerRegistry::FindMatch(const std::string& k1, const std::string& k2,
                                                       const std::string& k3, const std::string& k4,
                                                       const std::string& position) const
{
    std::vector<std::string> pieces;
    // "3/07" gives the pieces "3" and "07", and so the keys "3" and "7"; a position without
    // exactly one "/" matches nothing.
    boost::algorithm::split(pieces, position, [](char c) { return c == '/'; });
    if (pieces.size() != 2) {
        return nullptr;
    }
    const std::array<std::string, 6> keys = {
        k1, k2, k3, k4, WithoutLeadingZeros(pieces[0]), WithoutLeadingZeros(pieces[1])};
    // The map is ordered by identifier text, so the lowest matching identifier wins, whatever the
    // configuration order.
    for (const auto& [id, parts] : identifiers_) {
        bool all = true;
        for (std::size_t i = 0; i < 6 && all; ++i) {
            // Comparison stops at the first part that does not match.
            all = PartMatches(parts[i], keys[i]);
        }
        if (all) {
            return &id;
        }
    }
    return nullptr;
}

std::string CustomDataPickerRegistry::LookupPicker(const std::string& k1, const std::string& k2,
                                                   const std::string& k3, const std::string& k4,
                                                   const std::string& position) const
{
    const std::string* id = FindMatch(k1, k2, k3, k4, position);
    if (!id) {
        return {};
    }
    auto it = pickers_.find(*id);
    return it != pickers_.end() ? it->second : std::string();
}

std::string CustomDataPickerRegistry::LookupFormat(const std::string& k1, const std::string& k2,
                                                   const std::string& k3, const std::string& k4,
                                                   const std::string& position) const
{
    const std::string* id = FindMatch(k1, k2, k3, k4, position);
    if (!id) {
        return {};
    }
    auto it = formats_.find(*id);
    // The format of an identifier can come from a different assignment than its picker, since each
    // map keeps its own first assignment.
    return it != formats_.end() ? it->second : std::string();
}

} // namespace TealProxy
