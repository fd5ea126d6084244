/*
 * Implements the undo record that trades the open document and its file name, path and seen file
 * for the ones it holds. Each swap is symmetric, so undo and redo share one body, and two calls in
 * a row give back the starting state.
 */
#include "proxy/load/DocumentSwap.h"

#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"

#include <utility>

namespace TealProxy::ProxyFunctions {

DocumentSwapDo::DocumentSwapDo(ProxyContext& context, std::shared_ptr<ProxyDocument> other,
                               DocumentOrigin origin)
    : UndoElement(context, "templateApplied"), other_(std::move(other)), origin_(std::move(origin))
{
}

std::string DocumentSwapDo::Toggle()
{
    ProxyContext& context = Context();
    // The displaced document is kept in other_ rather than dropped, so the next toggle can bring
    // it back; the name, path and seen file move with it, so each document keeps its own origin.
    std::swap(context.CurrentDocument(), other_);
    std::swap(context.DocumentFileName(), origin_.fileName);
    std::swap(context.DocumentPath(), origin_.path);
    std::swap(context.DocumentFileSeen(), origin_.seen);
    context.SetChanged(true);
    JsonUtil::Value answer = JsonUtil::Value::object();
    JsonUtil::SetString(answer, "command", "valueChanged");
    JsonUtil::SetString(answer, "object", "SOURCE");
    // After a toggle to no document, the answer carries no "value".
    if (ProxyDocument* document = context.CurrentDocument().get()) {
        // The browser reads the document's template anew with its next tree.
        document->SetMetaDataSent(false);
        document->ResetGhostItems();
        JsonUtil::SetString(answer, "value", document->Message().GetText());
    }
    context.AddUndoStateToJson(answer);
    AddCollectFlagToJson(answer);
    return JsonUtil::Write(answer);
}

} // namespace TealProxy::ProxyFunctions
