// The framework's string table.
#include "WebServer/Service/ServiceStrings.h"

#include <array>

namespace ServiceStrings {
namespace {

// "%1" is the error ("<code>, <system text>" by default), "%2" the unit file or folder concerned.
constexpr std::array<const char*, 24> kTexts{
    "Cannot install the service: the unit folder %2 cannot be written (%1)",
    "Cannot install the service: the unit folder %2 cannot be locked (%1)",
    "Cannot install the service: the unit file %2 cannot be created (%1)",
    "Cannot install the service: the system log cannot be reached (%1)",
    "Cannot remove the service: the unit folder %2 cannot be read (%1)",
    "Cannot remove the service: the unit file %2 cannot be found (%1)",
    "Cannot remove the service: it did not stop (%1)",
    "Cannot remove the service: the unit file %2 cannot be deleted (%1)",
    "Cannot remove the service: the system log cannot be reached (%1)",
    "Cannot start the service (%1)",
    "Cannot stop the service (%1)",
    "Cannot continue the service (%1)",
    "Cannot pause the service (%1)",
    "Cannot start the service (%1)",
    "%1, %2",
    "Cannot remove the service: the stop request failed (%1)",
    "Cannot change the service's state: the unit folder %2 cannot be read (%1)",
    "Cannot change the service's state: the unit file %2 cannot be found (%1)",
    "Cannot start the service (%1)",
    "Cannot continue the service (%1)",
    "Cannot pause the service (%1)",
    "Cannot stop the service (%1)",
    "Cannot change the service's state: it did not reach the new state in time (%1)",
    "Cannot change the service's state: its status cannot be read (%1)",
};

} // namespace

// Ids are 1-based: id 1 reads element 0 and id 24 reads element 23. 0, negative ids and 25 or more
// give an empty string, and Format then gives an empty result.
std::string Text(int id)
{
    if (id < 1 || id > static_cast<int>(kTexts.size())) {
        return {};
    }
    return kTexts[static_cast<std::size_t>(id - 1)];
}

// Scans left to right once. Inserts are appended to the output and never scanned, so an insert
// containing "%2" stays literal. Other '%' characters are copied as they are. Example: id 15 ("%1,
// %2") with "17" and "File exists" gives "17, File exists".
std::string Format(int id, const std::string& insert1, const std::string& insert2)
{
    const std::string pattern = Text(id);
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The i + 1 bound keeps a '%' at the very end of the pattern from reading past it. Such a
        // '%' is copied unchanged.
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? insert1 : insert2;
            // Skips the digit just consumed, so it is not copied as well.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace ServiceStrings
