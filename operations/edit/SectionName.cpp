// getDisplaySectionName: the name a custom section-name pattern gives a set or segment.
#include "operations/edit/EditArguments.h"
#include "operations/edit/TreeEdits.h"
#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

std::string GetDisplaySectionName(ProxyContext& context, const std::string& arguments)
{
    ProxyDocument* document = context.CurrentDocument().get();
    if (!document && !context.CurrentTemplate()) {
        return "";
    }
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    JsonUtil::Value reply = JsonUtil::Value::object();
    if (!JsonUtil::HasMember(*args, "CustomSectionName")) {
        return JsonUtil::Write(reply);
    }
    const std::string pattern = JsonUtil::GetString(*args, "CustomSectionName", "");
    const int prodNo = RequiredInt(*args, "prodNo", kEditUnit, __LINE__);
    const int index = RequiredInt(*args, "index", kEditUnit, __LINE__);
    std::string name = pattern;
    // Without a document there is no tree to number against: the pattern is answered as it is.
    if (document && pattern.find('%') != std::string::npos) {
        const MtfNode* node = CollectNodesWithDefinitionId(document->Root(), prodNo, index);
        name = document->SectionNames().SetCustomName(prodNo, pattern, node);
    }
    JsonUtil::SetString(reply, "sectionName", name);
    return JsonUtil::Write(reply);
}

} // namespace TealProxy::Operations
