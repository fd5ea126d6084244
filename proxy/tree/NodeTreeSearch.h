// Whether any field value below a node (and its later siblings) matches the user's search
// pattern, limited to the sets and segments at or below a scope element.
#pragma once

#include "base/mtf/MtfVisitor.h"
#include "proxy/tree/SearchPattern.h"

#include <string>

namespace TealProxy {

using Forms::Engine::MtfNode;

class NodeTreeSearch : public Forms::Engine::MtfVisitor
{
public:
    // The pattern is borrowed and must outlive the object; the scope id is copied. An empty scope
    // id puts everything in scope.
    NodeTreeSearch(const SearchPattern& pattern, std::string scopeId);
    NodeTreeSearch(SearchPattern&& pattern, std::string scopeId) = delete;

    // Walks the node and its following siblings as a message. The answer stays true once a field
    // matched, over later calls too. A pattern too complex for the matcher's limit raises API
    // error 50019 (SearchPattern).
    bool Test(MtfNode* node);

    void VisitField(MtfNode* field) override;
    void VisitFieldGroup(MtfNode* group) override;
    void VisitSet(MtfNode* set) override;
    void VisitSegment(MtfNode* segment) override;

    // The scope id is empty, or the id of the node or of one of its ancestors.
    bool InScope(const MtfNode* node) const;

private:
    bool Search(const char* text) const;

    const SearchPattern& pattern_;
    bool matched_ = false;
    std::string scopeId_;
};

} // namespace TealProxy
