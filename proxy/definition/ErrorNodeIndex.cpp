#include "proxy/definition/ErrorNodeIndex.h"

#include "proxy/definition/MsgDefLookups.h"

namespace TealProxy {

using Forms::Engine::kMtfSegment;
using Forms::Engine::kMtfSet;

ErrorNodeIndex::ErrorNodeIndex(MtfNode* first, int setsBefore) : setsBefore_(setsBefore)
{
    Number(first);
}

ErrorNodeIndex::ErrorNodeIndex(MtfNode* root, const MsgDefLookups& lookups)
{
    Number(root);
    // Every set and segment gets its number: a table sized once is not rehashed as it fills.
    sections_.reserve(sets_.size() + segmentAt_.size());
    Sections(root, "", lookups);
}

void ErrorNodeIndex::Number(MtfNode* first)
{
    for (MtfNode* n = first; n; n = n->next) {
        if (n->GetType() == kMtfSet) {
            sets_.push_back(n);
        } else if (n->GetType() == kMtfSegment) {
            // The outermost segment met at a count wins, as a search from the root finds it first.
            segmentAt_.emplace(setsBefore_ + static_cast<int>(sets_.size()) + 1, n);
            Number(n->GetFirstChild());
        }
    }
}

// Consecutive occurrences of a group-capable set form one section; a segment's sets are numbered
// within it, after the segment's own number.
void ErrorNodeIndex::Sections(const MtfNode* first, const std::string& prefix, const MsgDefLookups& lookups)
{
    int counter = 0;
    int previous = 0;
    for (const MtfNode* n = first; n; n = n->next) {
        const int pn = n->GetSetNumber();
        if (pn != previous || !lookups.IsGroupCapableSet(pn)) {
            ++counter;
        }
        previous = pn;
        std::string number = prefix + std::to_string(counter);
        if (n->GetType() == kMtfSegment) {
            Sections(n->GetFirstChild(), number + ".", lookups);
        }
        sections_.emplace(n, std::move(number));
    }
}

ErrorNodeIndex::MtfNode* ErrorNodeIndex::SetAt(int ordinal) const
{
    const long index = static_cast<long>(ordinal) - setsBefore_ - 1;
    return index >= 0 && static_cast<std::size_t>(index) < sets_.size()
               ? sets_[static_cast<std::size_t>(index)]
               : nullptr;
}

ErrorNodeIndex::Hit ErrorNodeIndex::Locate(int segmentNumber, int setNumber, const MtfNode* nodeRef) const
{
    const Hit none{nullptr, setsBefore_ + static_cast<int>(sets_.size())};
    if (setNumber > 0) {
        MtfNode* set = SetAt(setNumber);
        return set ? Hit{set, setNumber} : none;
    }
    if (setNumber != 0 || segmentNumber <= 0) {
        return none;
    }
    // A segment met before the set of that ordinal comes first in document order.
    if (!nodeRef) {
        const auto segment = segmentAt_.find(segmentNumber);
        if (segment != segmentAt_.end()) {
            return {segment->second, segmentNumber - 1};
        }
    }
    MtfNode* set = SetAt(segmentNumber);
    return set ? Hit{set->parent, segmentNumber} : none;
}

std::string ErrorNodeIndex::SectionNumber(const MtfNode* node) const
{
    const auto found = sections_.find(node);
    return found == sections_.end() ? std::string() : found->second;
}

std::vector<ErrorNodeIndex::MtfNode*> ErrorNodeIndex::Ancestors(int segmentNumber, int setNumber,
                                                                const MtfNode* nodeRef) const
{
    std::vector<MtfNode*> chain;
    for (MtfNode* n = Find(segmentNumber, setNumber, nodeRef); n; n = n->parent) {
        chain.push_back(n);
    }
    return chain;
}

} // namespace TealProxy
