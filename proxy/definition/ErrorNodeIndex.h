// The one place that says which node of a message tree an error record's numbers name, and each
// set's or segment's dotted section number, from one walk of the tree, so that a list of errors as
// long as the message is answered in time proportional to it. FindNodeForError and
// MsgDefLookups::SectionNumber, ErrorSectionNumber, ErrorAncestors and ErrorSectionPath answer
// through it.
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

    // Positions only: the sets of the list starting at first (through segments) are numbered from
    // setsBefore + 1; SectionNumber answers "" for every node.
    explicit ErrorNodeIndex(MtfNode* first, int setsBefore = 0);
    // Positions and section numbers of a whole tree. The tree must not change while the index is
    // used.
    ErrorNodeIndex(MtfNode* root, const MsgDefLookups& lookups);

    // The node an error position names, and how many sets a walk in document order had counted when
    // it met that node.
    struct Hit
    {
        MtfNode* node = nullptr;
        int counted = 0;
    };
    // With setNumber > 0, the setNumber-th set. With set number 0 and segmentNumber > 0: without a
    // node reference, the first (so the outermost) segment whose first set would have that
    // ordinal, else the parent of the segmentNumber-th set, whichever comes first in document
    // order. Null (counted = every set) when nothing matches.
    Hit Locate(int segmentNumber, int setNumber, const MtfNode* nodeRef) const;
    MtfNode* Find(int segmentNumber, int setNumber, const MtfNode* nodeRef) const
    {
        return Locate(segmentNumber, setNumber, nodeRef).node;
    }
    // "3", "3.2", ...: at each level consecutive occurrences of a group-capable set share one
    // number; "" for a node that is no set or segment of the tree.
    std::string SectionNumber(const MtfNode* node) const;
    // The node Find gives, then its ancestors up to the top.
    std::vector<MtfNode*> Ancestors(int segmentNumber, int setNumber, const MtfNode* nodeRef) const;

private:
    void Number(MtfNode* first);
    void Sections(const MtfNode* first, const std::string& prefix, const MsgDefLookups& lookups);
    MtfNode* SetAt(int ordinal) const;

    int setsBefore_ = 0;
    std::vector<MtfNode*> sets_;                  // in document order: ordinal - setsBefore_ - 1
    std::unordered_map<int, MtfNode*> segmentAt_; // first segment met with that many sets before it, + 1
    std::unordered_map<const MtfNode*, std::string> sections_;
};

} // namespace TealProxy
