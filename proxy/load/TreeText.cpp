/*
 * Formats the document's tree through the forms engine into text, reading the line-length setting
 * from configuration first. A tree the engine refuses to format throws a not-formattable error
 * naming each refused value, so no text is returned for it.
 */
#include "proxy/load/TreeText.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "formsengine/Engine.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"

#include <vector>

namespace TealProxy::ProxyFunctions {

std::optional<std::string> TreeText(const ProxyDocument& document)
{
    if (document.Root() == nullptr) {
        return std::nullopt;
    }
    const bool max69 =
        TealConfig::GetConfigBool(ConfigKeys::Max69CharacterLines, ConfigKeys::kMax69CharacterLines);
    std::vector<std::string> refused;
    const auto [formatted, missing, notFormattable] =
        Forms::Engine::FormatMsg(document.GetMsgId(), document.Root(), 0, max69, 'd', nullptr, &refused);
    if (notFormattable) {
        std::string cause;
        for (const std::string& value : refused) {
            // Joins the refused values with "; " so that each one appears once, in order: {"A",
            // "B"} gives "A; B", and an empty list gives an empty cause.
            cause += (cause.empty() ? "" : "; ") + value;
        }
        ThrowProxyError(ErrorCode::kDocumentNotFormattable, cause);
    }
    if (!formatted) {
        return std::nullopt;
    }
    return std::string(formatted->View());
}

} // namespace TealProxy::ProxyFunctions
