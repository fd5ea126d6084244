// Switch parsing of the service command record.
#include "WebServer/Service/ServiceCommandLineInfo.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <cstdlib>

namespace TealProxy::Service {

namespace {

// Compares the whole word with each name, case ignored, and answers true at the first match. An
// empty list answers false.
bool IsAny(const std::string& word, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (boost::algorithm::iequals(word, name)) {
            return true;
        }
    }
    return false;
}

// The value after `prefix` when the word starts with it (case ignored) and is at least
// `minLength` characters long.
bool TakeValue(const std::string& word, const std::string& upper, const char* prefix, std::size_t minLength,
               std::string& value)
{
    // minLength is one more than the prefix length, so a bare prefix such as "T:" (2 characters,
    // minimum 3) is rejected and the field keeps its value. The prefix is tested against the
    // upper-cased copy, so prefixes must be written in capitals.
    if (word.size() < minLength || !boost::algorithm::starts_with(upper, prefix)) {
        return false;
    }
    // The value is cut from the original word, so its case is kept: "sn:MySvc" gives "MySvc".
    value = word.substr(std::char_traits<char>::length(prefix));
    return true;
}

} // namespace

// Words without a switch sign are dropped. Each verb overwrites shellCommand, so the last verb
// wins. "silent" and "auto" only ever set their flags and never clear them.
void CNTServiceCommandLineInfo::ParseServiceSwitch(const std::string& word, bool isSwitch, bool /*isLast*/)
{
    if (!isSwitch) {
        return;
    }
    // Verbs are tried before the value prefixes, so a word equal to a verb is never read as a
    // value switch.
    if (IsAny(word, {"install"})) {
        shellCommand = ShellInstall;
    } else if (IsAny(word, {"silent"})) {
        silent = true;
    } else if (IsAny(word, {"start"})) {
        shellCommand = ShellStart;
    } else if (IsAny(word, {"pause"})) {
        shellCommand = ShellPause;
    } else if (IsAny(word, {"continue"})) {
        shellCommand = ShellContinue;
    } else if (IsAny(word, {"stop"})) {
        shellCommand = ShellStop;
    } else if (IsAny(word, {"auto"})) {
        autoStart = true;
    } else if (IsAny(word, {"remove", "uninstall"})) {
        shellCommand = ShellRemove;
    } else if (IsAny(word, {"debug", "app", "application", "console"})) {
        shellCommand = ShellRunInConsole;
    } else if (IsAny(word, {"help", "?"})) {
        shellCommand = ShellHelp;
    } else {
        const std::string upper = boost::algorithm::to_upper_copy(word);
        std::string value;
        if (TakeValue(word, upper, "T:", 3, value)) {
            // strtol stops at the first non-digit and gives 0 when there are no digits: "t:250ms"
            // gives 250, and "t:x" gives 0.
            timeout = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
        } else if (TakeValue(word, upper, "SCL:", 5, value)) {
            // Cleared first, so a later SCL switch replaces an earlier one. An SCL value of only
            // spaces leaves the list empty.
            serviceCommandLine.clear();
            boost::algorithm::trim(value);
            if (!value.empty()) {
                // Splits on spaces only. token_compress_on together with the trim above leaves no
                // empty words: "--service  -f x" gives three words.
                boost::algorithm::split(serviceCommandLine, value, boost::algorithm::is_any_of(" "),
                                        boost::algorithm::token_compress_on);
            }
        } else if (TakeValue(word, upper, "SD:", 4, value)) {
            description = value;
        } else if (TakeValue(word, upper, "SN:", 4, value)) {
            serviceName = value;
        } else if (TakeValue(word, upper, "SDN:", 5, value)) {
            displayName = value;
        } else if (TakeValue(word, upper, "U:", 3, value)) {
            userName = value;
        }
    }
}

void ParseServiceSwitches(CNTServiceCommandLineInfo& info, int argc, const char* const* argv)
{
    // Starts at 1 to skip the program name. With argc of 0 or 1 nothing is parsed.
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // Only one leading sign is removed, so "--install" becomes "-install" and matches no verb.
        bool isSwitch = !word.empty() && (word[0] == '-' || word[0] == '/');
        if (isSwitch) {
            word.erase(0, 1);
        }
        info.ParseServiceSwitch(word, isSwitch, i + 1 == argc);
    }
}

} // namespace TealProxy::Service
