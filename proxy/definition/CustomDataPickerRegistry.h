// The custom value pickers and value formats that the installation assigns to fields of message
// types, read from the Shared configuration subtree "Editor/DataPickers".
#pragma once

#include "base/config/Config.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace TealProxy {

class CustomDataPickerRegistry
{
public:
    // Six parts of a field identifier: identifier, baseline, basic template, set key and the two
    // numbers of the field's key (without leading zeros). "*" matches anything.
    using IdentifierParts = std::array<std::string, 6>;

    // Reads the configuration; never fails (problems go to the program log).
    CustomDataPickerRegistry();

    // The picker (or format) of the first identifier, in identifier text order, that matches the
    // four texts and the position "a/b"; "" when none matches.
    std::string LookupPicker(const std::string& k1, const std::string& k2, const std::string& k3,
                             const std::string& k4, const std::string& position) const;
    std::string LookupFormat(const std::string& k1, const std::string& k2, const std::string& k3,
                             const std::string& k4, const std::string& position) const;

    // Splits an identifier at every "." not preceded by "\" and unescapes "\x" to "x" in each part.
    static std::vector<std::string> SplitIdentifier(const std::string& identifier);

private:
    void ReadAssignment(Forms::ConfigIterator& children);
    void RegisterFormat(const std::vector<std::string>& fields, const std::string& format);
    void RegisterPicker(const std::vector<std::string>& fields, const std::string& picker);
    const std::string* FindMatch(const std::string& k1, const std::string& k2, const std::string& k3,
                                 const std::string& k4, const std::string& position) const;

    std::map<std::string, std::string> pickers_;
    std::map<std::string, std::string> formats_;
    std::map<std::string, IdentifierParts> identifiers_;
};

} // namespace TealProxy
