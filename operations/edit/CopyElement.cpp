// copyElement: an element of the tree as message text, for the browser's clipboard.
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/TreeEdits.h"
#include "operations/edit/TreeResult.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/tree/NodeGuards.h"

using TealConfig::GetConfigBool;

namespace TealProxy::Operations {

namespace FE = Forms::Engine;

namespace {

constexpr char kDefaultFormat = 'd';
constexpr char kTextFormat = 't';

} // namespace

std::string CopyElement(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    ProxyDocument& document = call->document;
    const JsonUtil::Value& args = call->arguments;
    const JsonUtil::Value& path = RequiredPath(args, __FILE__, __LINE__);
    const ElementLookup found = FindElement(document, path, "path");
    FE::MtfNode* node = found.node ? found.node : document.Root();

    JsonUtil::Value reply = JsonUtil::Value::object();
    if (node) {
        // A binary message's default form is bytes, which a JSON text cannot carry: its elements
        // are copied in the text form.
        const char format = document.IsVmf() ? kTextFormat : kDefaultFormat;
        FE::RawHolder text;
        {
            const DetachedSiblings alone(node);
            text = std::get<0>(FE::FormatMsg(
                document.GetMsgId(), node, 0,
                GetConfigBool(ConfigKeys::Max69CharacterLines, ConfigKeys::kMax69CharacterLines), format));
        }
        JsonUtil::SetString(reply, "value", text ? std::string(text->View()) : std::string());
        AddTreeResult(document, reply, StartIncluded(node, true));
    }
    return AnswerEdit(context, reply);
}

} // namespace TealProxy::Operations
