// Where a node's text lies in a message text (1-based line and columns): filled by the parser for
// the text a message was opened from and by the formatter for the text it writes.
#pragma once

#include "base/mtf/MtfNode.h"

#include <unordered_map>

namespace Forms::Engine {

struct NodeSpan
{
    int line = 0;
    int startColumn = 0;
    int endColumn = 0;
};
using NodeSpans = std::unordered_map<const MtfNode*, NodeSpan>;

} // namespace Forms::Engine
