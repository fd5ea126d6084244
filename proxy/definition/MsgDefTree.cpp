// Whole trees from the definition: a new message, completing a tree with the entries it lacks,
// creating the enclosing sets and segments of a set, and finding where a new node belongs.
#include "proxy/definition/MsgDefHelper.h"

#include <algorithm>
#include <set>

namespace TealProxy {

using namespace Forms::Engine;

namespace {

constexpr const char* kStart = "(START)";
constexpr const char* kEnd = "(END)";

// The "(END)" that closes the "(START)" at number n (the last entry when it is missing).
int MatchingEnd(const MESSAGE_DEFINITION_T& def, int n)
{
    int depth = 0;
    for (int i = n; i <= def.entryCount; ++i) {
        const MsgDefSetEntry* e = def.Entry(i);
        if (!e) {
            break;
        }
        if (e->shortName == kStart) {
            ++depth;
        } else if (e->shortName == kEnd && --depth == 0) {
            return i;
        }
    }
    return def.entryCount;
}

// Whether an entry directly inside the segment (nested "(START)" entries included) is mandatory.
bool SegmentHasMandatoryEntry(const MESSAGE_DEFINITION_T& def, int start, int end)
{
    int depth = 0;
    for (int i = start + 1; i < end; ++i) {
        const MsgDefSetEntry* e = def.Entry(i);
        if (e->shortName == kEnd) {
            --depth;
            continue;
        }
        if (depth == 0 && e->occurrence == 'M') {
            return true;
        }
        if (e->shortName == kStart) {
            ++depth;
        }
    }
    return false;
}

// Links a new node of one level: first of the level when nothing has been linked there yet, else
// after the node linked last.
void LinkAtLevel(MtfNode*& levelFirst, MtfNode* parent, MtfNode*& lastLinked, MtfNode* node)
{
    if (!lastLinked) {
        node->parent = parent;
        node->next = levelFirst;
        levelFirst = node;
    } else {
        InsertNodeAfter(lastLinked, node);
    }
    lastLinked = node;
}

} // namespace

MtfNodeList MsgDefHelper::BuildNewTree(bool instantiateAll)
{
    const MESSAGE_DEFINITION_T& def = *messageDefinition_;
    const MtfTemplate* settings = templateSettings_.Get();
    MtfNodeList tree; // owns everything linked so far
    MtfNode* current = nullptr;
    std::vector<MtfNode*> segments;
    auto link = [&](MtfNodeList node) {
        MtfNode* raw = node.release();
        if (!current) {
            tree.reset(raw);
        } else if (!segments.empty() && current == segments.back() && !current->GetFirstChild()) {
            InsertChildNode(current, raw, 0);
        } else {
            InsertNodeAfter(current, raw);
        }
        current = raw;
    };
    for (int n = 1; n <= def.entryCount;) {
        const MsgDefSetEntry& entry = *def.Entry(n);
        bool mandatory = entry.occurrence == 'M';
        bool hidden =
            instantiateAll && settings && settings->GetApplyHiddenSettings() && settings->IsSetHidden(n);
        bool qualifies = (mandatory || instantiateAll) && !hidden;
        if (entry.shortName == kStart) {
            int end = MatchingEnd(def, n);
            if (qualifies && (instantiateAll || SegmentHasMandatoryEntry(def, n, end))) {
                link(NewSegmentNode(n, false));
                segments.push_back(current);
                ++n;
            } else {
                n = end + 1;
            }
            continue;
        }
        if (entry.shortName == kEnd) {
            if (!segments.empty()) {
                current = segments.back();
                segments.pop_back();
            }
            ++n;
            continue;
        }
        if (qualifies) {
            if (MtfNodeList set = NewSetInstance(n, noDefaults_, nullptr)) {
                link(std::move(set));
            }
        }
        ++n;
    }
    return tree;
}

void MsgDefHelper::CompleteTree(MtfNode*& first)
{
    int next = 0;
    CompleteLevel(first, nullptr, 1, false, next);
}

// One level of CompleteTree: walks the present nodes of the level against the definition entries
// from fromEntry, creating absent entries in their places. Returns the last node of the level and
// sets nextEntry to the entry at which the level stopped (its "(END)", or past the list).
MtfNode* MsgDefHelper::CompleteLevel(MtfNode*& levelFirst, MtfNode* parent, int fromEntry, bool restricted,
                                     int& nextEntry)
{
    const MESSAGE_DEFINITION_T& def = *messageDefinition_;
    const MtfTemplate* settings = templateSettings_.Get();
    const MtfNode* templateTree = settings ? settings->GetTree() : nullptr;
    std::set<int> met;
    MtfNode* lastLinked = nullptr;
    int e = fromEntry;

    auto hides = [&](int n) { return settings && settings->IsSetHidden(n); };
    // Creates (or skips) the absent entry e; returns the entry after it.
    auto createAbsent = [&](int n) -> int {
        const MsgDefSetEntry& entry = *def.Entry(n);
        bool skip = !ContainsDefinitionId(templateTree, n) && (hides(n) || restricted);
        if (entry.shortName == kStart) {
            int end = MatchingEnd(def, n);
            if (skip) {
                return end + 1;
            }
            MtfNode* segment = NewSegmentNode(n, false).release();
            LinkAtLevel(levelFirst, parent, lastLinked, segment);
            met.insert(n);
            int stop = 0;
            CompleteLevel(segment->firstChild, segment, n + 1, restricted || hides(n), stop);
            return stop + 1;
        }
        if (!skip) {
            if (MtfNodeList set = NewSetInstance(n, false, nullptr)) {
                LinkAtLevel(levelFirst, parent, lastLinked, set.release());
                met.insert(n);
            }
        }
        return n + 1;
    };
    auto atLevelEnd = [&](int n) { return n > def.entryCount || def.Entry(n)->shortName == kEnd; };

    for (MtfNode* present = levelFirst; present;) {
        MtfNode* following = present->next;
        int pn = present->GetSetNumber();
        bool isSegment = present->GetType() == kMtfSegment;
        if (IsPseudoSetId(pn)) {
            lastLinked = present;
            present = following;
            continue;
        }
        while (!atLevelEnd(e) && e < pn) {
            e = createAbsent(e);
        }
        if (e == pn && met.count(pn) == 0) {
            met.insert(pn);
            if (isSegment) {
                int stop = 0;
                CompleteLevel(present->firstChild, present, e + 1, restricted || hides(pn), stop);
                e = stop + 1;
            } else {
                ++e;
            }
        } else if (isSegment && def.Entry(pn) && def.Entry(pn)->shortName == kStart) {
            // A repeated segment (or one out of place): completed against its own entries; the
            // level's position in the set list does not move.
            int stop = 0;
            CompleteLevel(present->firstChild, present, pn + 1, restricted || hides(pn), stop);
        }
        lastLinked = present;
        present = following;
    }
    while (!atLevelEnd(e)) {
        e = createAbsent(e);
    }
    nextEntry = e;
    return lastLinked;
}

MtfNode* MsgDefHelper::EnsureSetsPresent(MtfNode*& holder, const std::vector<int>& path)
{
    for (int number : path) {
        if (holder && ContainsDefinitionId(holder, number)) {
            continue;
        }
        const MsgDefSetEntry* entry = GetSetDefinitionEntry(number);
        MtfNodeList node = entry && entry->shortName == kStart ? NewSegmentNode(number, false)
                                                               : NewSetInstance(number, false, nullptr);
        if (!node) {
            continue;
        }
        MtfNode* raw = node.release();
        if (holder) {
            // Down through first children that are segments: sets below segments, never inside a set.
            MtfNode* target = holder;
            while (target->GetFirstChild() && target->GetFirstChild()->GetType() == kMtfSegment) {
                target = target->GetFirstChild();
            }
            if (target->GetType() != kMtfSegment) {
                InsertNodeAfter(target, raw);
            } else {
                InsertChildNode(target, raw, 0);
            }
        }
        holder = raw;
    }
    return holder;
}

MtfNode* MsgDefHelper::FindInsertionPoint(MtfNode* first, MtfNode* fallback, int setNumber,
                                          const std::vector<int>& path) const
{
    MtfNode* last = nullptr;
    for (MtfNode* n = first; n; n = n->next) {
        int pn = n->GetSetNumber();
        if (pn >= setNumber && !IsPseudoSetId(pn)) {
            break;
        }
        last = n;
    }
    MtfNode* answer = last ? last : fallback;
    if (answer && answer->GetType() == kMtfSegment &&
        std::find(path.begin(), path.end(), answer->GetSetNumber()) != path.end()) {
        return FindInsertionPoint(answer->GetFirstChild(), answer->GetFirstChild(), setNumber, path);
    }
    return answer;
}

int MsgDefHelper::FindFieldNodeByPosition(const MtfNode* /*setNode*/, int setNumber, int position,
                                          const FieldDefEntry** entry, int* positionValue) const
{
    int passed = 0;
    const SET_DEFINITION_T* set = GetSetDefinitionById(setNumber);
    if (!set) {
        return 0;
    }
    for (const auto& field : set->fields) {
        if (field.position < position) {
            ++passed;
            continue;
        }
        if (entry) {
            *entry = &field;
        }
        if (positionValue) {
            *positionValue = field.position;
        }
        break;
    }
    return passed;
}

std::vector<int>& MsgDefHelper::DefinitionPathOfSet(std::vector<int>& out, int setNumber) const
{
    out.clear();
    const MESSAGE_DEFINITION_T& def = *messageDefinition_;
    for (int i = 1; i < setNumber && i <= def.entryCount; ++i) {
        const std::string& name = def.Entry(i)->shortName;
        if (name == kStart) {
            out.push_back(i);
        } else if (name == kEnd && !out.empty()) {
            out.pop_back();
        }
    }
    out.push_back(setNumber);
    return out;
}

} // namespace TealProxy
