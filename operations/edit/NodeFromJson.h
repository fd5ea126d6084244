// Building a subtree from a node object of the browser's tree ({"t","pn","an","children","v"}),
// as the browser sends elements to insert. The numbers index the message definition and come from
// outside: an unknown set, segment or entry builds nothing.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "base/mtf/MtfNode.h"

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::Operations {

// Deepest nesting of "children" that is built; deeper objects fail the call with error 50006.
inline constexpr int kMaxNodeDepth = 32;

// The new subtree, standing alone; empty when "pn"/"an" name nothing in the definition.
// referenceRow: the row whose reuse-last-value fields lend their values to a new set or field
// group (may be null). A SEG must name a segment ("(START)" entry), not a set. A "t" other than SET,
// SEG, FGR and FLD, and a missing or wrongly typed "t", "pn" or "an", fail with 50006 naming it.
Forms::Engine::MtfNodeList BuildNodeFromJson(ProxyDocument& document, const JsonUtil::Value& object,
                                             const Forms::Engine::MtfNode* referenceRow);

} // namespace TealProxy::Operations
