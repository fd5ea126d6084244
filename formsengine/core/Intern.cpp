// Interned names.
#include "formsengine/core/Intern.h"

#include <mutex>
#include <unordered_set>

namespace Forms::Engine {

const char* InternName(const std::string& name)
{
    static std::mutex mutex;
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never freed, on purpose
    static auto* names = new std::unordered_set<std::string>; // never freed: nodes point into it
    std::lock_guard lock(mutex);
    return names->insert(name).first->c_str();
}

} // namespace Forms::Engine
