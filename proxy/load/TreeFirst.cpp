#include "proxy/load/TreeFirst.h"

#include "WebServer/Common/ProxyError.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/load/LoadOperations.h"

#include <array>
#include <utility>

namespace TealProxy::ProxyFunctions {

namespace {

// getMessageTree, read mode, validation, the output formats and the exchange export parse a
// document without a tree on their own, each with the answer it owes the browser then; the text
// replacements (setMTFMessage, changeFieldValue on the source) need no tree. loadContents inserts
// into the tree only when asked to, and refuses that itself while there is no tree.
constexpr std::array<std::pair<std::string_view, TreeNeed>, 17> kTreeOperations = {{
    {"changeAlternative", TreeNeed::Edit},
    {"collapseCompositeField", TreeNeed::Edit},
    {"copyElement", TreeNeed::Read},
    {"deleteElement", TreeNeed::Edit},
    {"deleteElements", TreeNeed::Edit},
    {"expandCompositeField", TreeNeed::Edit},
    {"insertElement", TreeNeed::Edit},
    {"insertElements", TreeNeed::Edit},
    {"loadContents", TreeNeed::Read},
    {"replaceAll", TreeNeed::Edit},
    {"saveAsUserTemplate", TreeNeed::Edit},
    {"setFieldValue", TreeNeed::Edit},
    {"getDisplaySectionName", TreeNeed::Read},
    {"getFieldValue", TreeNeed::Read},
    {"getValidAlternatives", TreeNeed::Read},
    {"searchInTree", TreeNeed::Read},
    {"validateReadMode", TreeNeed::Read},
}};

} // namespace

TreeNeed TreeNeedOf(std::string_view operation)
{
    for (const auto& [name, need] : kTreeOperations) {
        if (name == operation) {
            return need;
        }
    }
    return TreeNeed::None;
}

void ParseStoredTextFor(ProxyContext& context, std::string_view operation)
{
    const TreeNeed need = TreeNeedOf(operation);
    if (need == TreeNeed::None || !context.CurrentDocument() ||
        context.CurrentDocument()->Root() != nullptr) {
        return;
    }
    ReparseMessage(context, R"({"resetCache":true,"emptyMandatoryFields":true})");
    const auto& document = context.CurrentDocument();
    // An edit on no tree would make its new node the whole message: refused while there is a text
    // it would replace.
    if (need == TreeNeed::Edit && document && document->Root() == nullptr &&
        !document->Message().GetText().empty()) {
        ThrowProxyError(ErrorCode::kNoMessageText, std::string(operation));
    }
}

} // namespace TealProxy::ProxyFunctions
