// Deep copy of a parse-tree node list.
#pragma once

#include "base/mtf/MtfNode.h"

namespace Forms::Engine {

// Result of copying a list that turned out empty.
constexpr int kMtfCopyEmpty = -20013;

// Copies the list (every sibling with its subtree) into freshly allocated nodes: flags words and
// value texts are kept, parent and sibling links point into the copy, names are null and extra
// flags clear. Returns 0 with the copy set, or kMtfCopyEmpty with the copy null for an empty
// source. Throws std::bad_alloc when a node cannot be allocated (nothing is leaked).
int CopyMtfNodeList(const MtfNode* source, MtfNodeList& copy);

} // namespace Forms::Engine
