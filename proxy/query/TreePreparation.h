// Changes made to a document's parse tree before it is shown: composite fields collapsed into one
// text field, and fields standing on an alternative the template hides moved to a visible one.
#pragma once

#include "base/mtf/MtfNode.h"

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::ProxyFunctions {

// Every composite field below first (and its following siblings) becomes one field whose text is
// its components' texts joined; "-" when that is empty or only dashes. Gives the number replaced.
int CollapseCompositeFields(ProxyDocument& document, Forms::Engine::MtfNode* first);

// A deep copy of the tree from its first top-level node, with every composite field collapsed as
// above; the tree itself is not touched, so whatever points into it stays valid.
Forms::Engine::MtfNodeList CollapsedCopy(const Forms::Engine::MtfNode* root);

// A field at the no-data marker whose field number is a hidden alternative of its position is
// rebuilt as the first visible alternative (the first one when all are hidden), keeping its
// text. Gives the number replaced.
int ReplaceHiddenAlternatives(ProxyDocument& document, Forms::Engine::MtfNode* first);

} // namespace TealProxy::ProxyFunctions
