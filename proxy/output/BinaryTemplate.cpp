#include "proxy/output/BinaryTemplate.h"

#include "formsengine/Engine.h"

namespace TealProxy::ProxyFunctions {

bool IsBinaryTemplate(const std::string& identifier, const std::string& baseline, const std::string&)
{
    // The engine finds a message class by its baseline (class) and identifier (schema package).
    const Forms::Engine::ClassDefHolder definition =
        Forms::Engine::GetClsDef(Forms::Engine::ClassId{baseline}, Forms::Engine::LemcId{identifier});
    return definition.Get() != nullptr && definition.Get()->type == Forms::Engine::kClassTypeBinary;
}

} // namespace TealProxy::ProxyFunctions
