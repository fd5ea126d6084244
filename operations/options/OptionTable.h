// The editor options the browser reads in one call and partly writes back: each option's group and
// JSON name, the configuration key that stores it, its type and the default this pair of
// operations reads it with. Two options are stored negated, and a few are answered but never
// written from the browser.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "base/config/ConfigKey.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace TealProxy::ProxyFunctions {
class ProxyContext;
}

namespace TealProxy::Operations {

struct OptionRow
{
    enum class Type
    {
        Bool,
        Int,
        Text
    };

    const char* group; // "general", "view", "validate" or "others"
    const char* name;  // the JSON member
    // The stored value, read with the default below; none for a value that `compute` answers.
    std::optional<TealConfig::ConfigKey> key;
    Type type;
    int defaultValue; // bools and ints
    bool inverted;    // the JSON value is the negation of the stored one, both ways
    bool writable;    // written by setOptions
    // Read-only values that come from elsewhere than their own key.
    std::function<JsonUtil::Value(const ProxyFunctions::ProxyContext&)> compute;
};

// The rows in the order they are answered.
const std::vector<OptionRow>& OptionRows();

// The option's JSON value as the store holds it now (its default when missing).
JsonUtil::Value ReadOption(const OptionRow& row, const ProxyFunctions::ProxyContext& context);
// A value as the store holds it (an inverted option already negated).
using StoredOption = std::variant<bool, int, std::string>;
// The value the option's member of the group asks to store, read by the argument rule (50006
// naming the member when it is of another kind); none when the option is not written from the
// browser or the member is absent.
std::optional<StoredOption> OptionArgument(const OptionRow& row, const JsonUtil::Value& group);
// Stores a value OptionArgument gave for the row.
void StoreOption(const OptionRow& row, const StoredOption& value);
// Whether storing a value OptionArgument gave for the row would change the value stored now.
bool OptionWouldChange(const OptionRow& row, const StoredOption& value);

} // namespace TealProxy::Operations
