// Test helper: structural comparison and a compact dump of parse trees.
#pragma once

#include "base/mtf/MtfNode.h"

#include <string>

namespace Forms::Engine::Testing {

// One line per node: indentation, type, A.B.C, name and text ("<null>" when absent).
inline void DumpTree(const MtfNode* n, std::string& out, int depth = 0)
{
    for (; n; n = n->next) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += std::to_string(n->GetType()) + " " + std::to_string(n->GetSetNumber()) + "." +
               std::to_string(n->GetFieldNumber()) + "." + std::to_string(n->GetComponentNumber());
        if (n->name) {
            out += " name=" + std::string(n->name);
        }
        if (n->HasText()) {
            out += n->GetText() ? " '" + std::string(n->GetText()) + "'" : " <null>";
        }
        out += "\n";
        DumpTree(n->GetFirstChild(), out, depth + 1);
    }
}

inline std::string Dump(const MtfNode* n)
{
    std::string out;
    DumpTree(n, out);
    return out;
}

} // namespace Forms::Engine::Testing
