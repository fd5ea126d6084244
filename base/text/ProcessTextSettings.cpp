#include "base/text/ProcessTextSettings.h"

#include "base/text/CodePage.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace TextConversion {

void InitProcessLocale()
{
    if (std::setlocale(LC_ALL, "") == nullptr) {
        // A locale named by the environment but not installed: keep the portable one.
        std::setlocale(LC_ALL, "C");
    }
    std::setlocale(LC_NUMERIC, "C");
}

void InitDefaultCodePageFromEnvironment()
{
    const char* name = std::getenv(CodePageVariable);
    SetDefaultCodePage(name != nullptr && *name != '\0' ? std::string(name) : std::string("UTF-8"));
}

void InitProcessTextSettings()
{
    InitProcessLocale();
    InitDefaultCodePageFromEnvironment();
}

} // namespace TextConversion
