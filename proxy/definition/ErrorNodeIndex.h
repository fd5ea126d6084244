// The positions of a message tree that error records name, from one walk of the tree: the node a
// record's segment and set numbers name, and each set's or segment's section number, so that a list
// of errors as long as the message is answered in time proportional to it.
#pragma once

#include "base/mtf/MtfNode.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace TealProxy {

class MsgDefLookups;

class ErrorNodeIndex
{
public:
    using MtfNode = Forms::Engine::MtfNode;

    // The tree must not change while the index is used.
    ErrorNodeIndex(MtfNode* root, const MsgDefLookups& lookups);

    // What FindNodeForError finds from the root: the setNumber-th set; with set number 0 the
    // parent of the segmentNumber-th set, or (without a node reference) the first segment whose
    // first set would have that ordinal. Null when nothing matches.
    MtfNode* Find(int segmentNumber, int setNumber, const MtfNode* nodeRef) const;
    // What MsgDefLookups::SectionNumber gives from the root: "3", "3.2", ...; "" for a node that
    // is no set or segment of the tree.
    std::string SectionNumber(const MtfNode* node) const;
    // The node Find gives, then its ancestors up to the top.
    std::vector<MtfNode*> Ancestors(int segmentNumber, int setNumber, const MtfNode* nodeRef) const;

private:
    void Number(MtfNode* first);
    void Sections(const MtfNode* first, const std::string& prefix, const MsgDefLookups& lookups);

    std::vector<MtfNode*> sets_;                  // in document order: ordinal - 1
    std::unordered_map<int, MtfNode*> segmentAt_; // first segment met with that many sets before it, + 1
    std::unordered_map<const MtfNode*, std::string> sections_;
};

} // namespace TealProxy
