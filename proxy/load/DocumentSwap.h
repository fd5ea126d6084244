// The undo record of a template pick that replaced the open document with the message that waited
// for it: one toggle swaps the two documents with their names, so the replacement is one undo step,
// and the document open before comes back with its own undo history below the record.
#pragma once

#include "proxy/UndoStack.h"
#include "proxy/document/SeenFile.h"

#include <memory>
#include <string>

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::ProxyFunctions {

class DocumentSwapDo final : public UndoElement
{
public:
    // other: the document the pick replaced, with its name, path and seen file.
    DocumentSwapDo(ProxyContext& context, std::shared_ptr<ProxyDocument> other, DocumentOrigin origin);

    // Each answers as a replacement of the whole text does ("valueChanged" of "SOURCE", with the
    // text of the document now open), so the browser reads the document anew.
    std::string Undo() override { return Toggle(); }
    std::string Redo() override { return Toggle(); }

private:
    std::string Toggle();

    std::shared_ptr<ProxyDocument> other_;
    DocumentOrigin origin_;
};

} // namespace TealProxy::ProxyFunctions
