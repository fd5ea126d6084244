// Deep copy of a parse-tree node list.
#pragma once

#include "base/mtf/MtfNode.h"

namespace Forms::Engine {

// Result of copying a list that turned out empty.
constexpr int kMtfCopyEmpty = -20013;

// Copies the list (every sibling with its subtree) into freshly allocated nodes: flags words,
// value texts and names are kept (a name is shared: its text lives as long as the process), parent
// and sibling links point into the copy, extra flags clear. Returns 0 with the copy set, or kMtfCopyEmpty
// with the copy null for an empty source. Throws std::bad_alloc when a node cannot be allocated (nothing is
// leaked).
int CopyMtfNodeList(const MtfNode* source, MtfNodeList& copy);

} // namespace Forms::Engine
