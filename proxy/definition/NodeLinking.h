// Linking nodes into sibling lists of a message tree, and the walks and searches over those lists
// that work without the message definition (set numbers, ordinals of sets, error positions).
#pragma once

#include "base/mtf/MtfNode.h"

namespace TealProxy {

using Forms::Engine::MtfNode;

// Pseudo sets of free text: 995 UNRECOG, 996 AMPN, 997 NARR, 998 RMKS.
constexpr int kUnrecognisedSetId = 995;
constexpr int kAmpnSetId = 996;
constexpr int kNarrSetId = 997;
constexpr int kRmksSetId = 998;
inline bool IsPseudoSetId(int n)
{
    return n >= kUnrecognisedSetId && n <= kRmksSetId;
}
inline bool IsUnrecognisedSetId(int n)
{
    return n == kUnrecognisedSetId;
}

// Each returns false, doing nothing, when a required argument is null. The linked node takes the
// parent of the list it joins.
// Place 0 puts the node first (fixing the parent's first-child link); place n links it after the
// n-th sibling, after the last when the list is shorter.
bool InsertSiblingNode(MtfNode* firstSibling, MtfNode* node, int place);
bool InsertChildNode(MtfNode* parent, MtfNode* node, int place);
bool InsertNodeAfter(MtfNode* existing, MtfNode* node);

// A node of the list, or of a segment below it, has the set number.
bool ContainsDefinitionId(const MtfNode* first, int setNumber);
// The index-th (0-based; negative from the end) set or segment with that set number in document
// order: every match at the top level, the first match of each nested list; null when there is none.
MtfNode* CollectNodesWithDefinitionId(MtfNode* first, int setNumber, int index);

// The next field of the same set, stepping into and out of field groups; null at the end.
MtfNode* NextFieldNode(const MtfNode* field);
// First child, else next sibling, else the next sibling of the nearest ancestor that has one.
MtfNode* NextNodeDepthFirst(const MtfNode* node);

// Counts sets in document order up to target (through segments). For a set target the counter
// ends at its ordinal; for a segment target segmentNumber is the ordinal its first set would have
// and the counter is reset to 0. False when target is not in the list.
bool ComputeSetNumber(const MtfNode* first, const MtfNode* target, int& segmentNumber, int& counter);

// The node an error position names, as ErrorNodeIndex::Locate finds it, with the sets of the list
// numbered from counter + 1; counter ends at the count the walk had reached at that node (at the
// count of every set of the list when nothing matches).
MtfNode* FindNodeForError(MtfNode* first, int segmentNumber, int setNumber, const MtfNode* nodeRef,
                          int& counter);

} // namespace TealProxy
