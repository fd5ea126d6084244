// Error records while they are collected, and their conversion into the engine's error list with
// set and segment ordinals counted over the tree.
#pragma once

#include "base/engine/EngineRecords.h"
#include "base/mtf/MtfNode.h"
#include "formsengine/core/NodeSpan.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Forms::Engine {

class TypeView;

struct ErrorRec
{
    int number = 0;
    const MtfNode* node = nullptr; // set or field node the error belongs to (may be null)
    int setDefinition = 0;         // definition number when there is no node
    int fieldNumber = 0;           // field place within the set (1-based), 0 for set errors
    int componentNumber = 0;
    int ghostNumber = 0;
    int line = 0;
    int startColumn = 0;
    int endColumn = 0;
    std::string detail;
    std::string value;
};

using ErrorRecs = std::vector<ErrorRec>;

// Builds the chained list (null when empty). Set numbers count the set nodes of the list starting
// at root in document order; segment numbers are the set number of the segment's first set.
// Records without a line take it (and the columns) from spans, when given: the place of their node
// (or of its nearest ancestor that has one) in the text the spans describe.
_MSG_ERRORCODE_LIST_T* BuildErrorList(const ErrorRecs& errors, const MtfNode* root, const TypeView* type,
                                      const NodeSpans* spans = nullptr);

} // namespace Forms::Engine
