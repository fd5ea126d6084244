// Building a subtree from a node object of the browser's tree ({"t","pn","an","children","v","id"}),
// as the browser sends elements to insert. The numbers index the message definition and come from
// outside: every node is checked against its set's definition before anything is built into the
// document, and what does not fit is refused (50006) naming the node where it stands in the
// argument ("message[0].children[2]") or its member ("message[0].children[2].v"), never dropped.
#pragma once

#include "base/mtf/MtfNode.h"
#include "proxy/json/JsonUtil.h"

#include <string>

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::Operations {

// Deepest nesting of "children" that is built; deeper objects fail the call with error 50006.
inline constexpr int kMaxNodeDepth = 32;

// The new subtree of the object named `name`, standing alone, to be linked under parent (null: the
// top level). Refused (50006): a "t" other than SET, SEG, FGR and FLD, or one that has no place
// under the parent's kind; a missing or wrongly typed "t", "pn" or "an"; a set the message type
// does not have (its pseudo sets only when it takes them), a segment number that names no segment,
// a set outside the segment it goes into; a field entry or field group its set does not have, a
// field or group of another set, a field of a group outside an occurrence of it, a position given
// twice or out of order among the children sent; "v" on a node that holds no value of its own,
// "children" on a field without components or beyond its components; a child without "id" unless
// it is a placeholder of the browser's tree (a set or segment holding nothing: skipped); a text
// holding a character no message text holds. referenceRow: the row whose reuse-last-value fields
// lend their values to a new set or field group (may be null).
Forms::Engine::MtfNodeList BuildNodeFromJson(ProxyDocument& document, const JsonUtil::Value& object,
                                             const Forms::Engine::MtfNode* parent, const std::string& name,
                                             const Forms::Engine::MtfNode* referenceRow);

// Refuses (50006 naming `name`) a field or field group linked into the set or field group
// container where the text form would not write it as it stands there (FieldPlaceFault); nothing
// for a segment or the top level.
void RequireNodePlace(ProxyDocument& document, const Forms::Engine::MtfNode* container,
                      const Forms::Engine::MtfNode* node, const std::string& name);

} // namespace TealProxy::Operations
