// The fixed table of API operation names and the handler each one runs. Every name the browser
// may call is listed once; an alias shares its handler with the name it stands for, so replacing
// the handler of either replaces it for both. The engine does not start unless every listed name
// got its handler.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// Takes the context and the argument text (JSON) and returns the result text; errors are thrown.
using Handler = std::function<std::string(ProxyContext& context, const std::string& arguments)>;

class OperationTable
{
public:
    // Every listed name, none with a handler yet.
    OperationTable();

    // Supplies the handler of a listed name (and of its alias). Throws std::logic_error for a name
    // that is not listed: the set of names is the contract with the browser.
    void Set(const std::string& name, Handler handler);

    // The handler of the name (exact, case-sensitive), or null when the name is not listed or has
    // no handler.
    const Handler* Find(const std::string& name) const;

    // The listed names that have no handler, in listed order.
    std::vector<std::string> WithoutHandler() const;

private:
    // An alias and its name point to one handler.
    std::map<std::string, std::shared_ptr<Handler>, std::less<>> entries_;
};

// The 93 operation names, aliases included.
const std::vector<std::string_view>& ListedOperationNames();

// Whether the operation's argument is JSON: every one's is but for the few that take a text of their
// own (the browser's restart state, a help page's name), whose text no JSON rule may refuse.
bool TakesJsonArguments(std::string_view name);

// Throws std::runtime_error naming the listed operations the table has no handler for: an engine
// that lacks one does not start.
void RequireEveryHandler(const OperationTable& table);

// A library of operations supplies its handlers through one group function; the engine program
// adds each group once at start-up, and every context made afterwards runs the groups in order.
using OperationGroup = void (*)(OperationTable& table);
void AddOperationGroup(OperationGroup group);
void ApplyOperationGroups(OperationTable& table);

} // namespace TealProxy::ProxyFunctions
