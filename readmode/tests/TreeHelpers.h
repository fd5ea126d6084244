// Hand-built message trees for the read-mode tests, by set number and field values.
#pragma once

#include "base/mtf/MtfNode.h"
#include "tests/support/MtfTreeBuild.h"

#include <initializer_list>
#include <vector>

namespace ReadModeTest {

using Forms::Engine::MtfNode;
using Forms::Engine::MtfNodeList;

// A set whose fields 1, 2, ... hold the values (nullptr: no field node), then the extra children.
inline MtfNode* Set(int number, std::initializer_list<const char*> values,
                    std::initializer_list<MtfNode*> extra = {})
{
    MtfNode* set = TestSupport::Node(Forms::Engine::kMtfSet, number);
    std::vector<MtfNode*> children;
    int field = 0;
    for (const char* v : values) {
        ++field;
        if (v) {
            children.push_back(TestSupport::Node(Forms::Engine::kMtfField, number, field, v));
        }
    }
    children.insert(children.end(), extra.begin(), extra.end());
    MtfNode* last = nullptr;
    for (MtfNode* c : children) {
        c->parent = set;
        (last ? last->next : set->firstChild) = c;
        last = c;
    }
    return set;
}

// A field group of the set holding one field at the given field number.
inline MtfNode* Group(int setNumber, int field, const char* value)
{
    return TestSupport::With(TestSupport::Node(Forms::Engine::kMtfFieldGroup, setNumber, field),
                             {TestSupport::Node(Forms::Engine::kMtfField, setNumber, field, value)});
}

inline MtfNode* Segment(int number, std::initializer_list<MtfNode*> children)
{
    return TestSupport::With(TestSupport::Node(Forms::Engine::kMtfSegment, number), children);
}

inline MtfNodeList Tree(std::initializer_list<MtfNode*> top)
{
    return MtfNodeList(TestSupport::LinkList(nullptr, top));
}

} // namespace ReadModeTest
