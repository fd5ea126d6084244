// Finds the node that a browser's element path names (the ids of a segment, set, field group,
// field and sub-field, outermost first) and reports it with its parent and previous sibling.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "base/mtf/MtfVisitor.h"
#include "proxy/tree/TreeSearchOper.h"

#include <cstddef>
#include <string>
#include <vector>

namespace TealProxy {

class ParseTreeSearch : public Forms::Engine::MtfVisitor
{
public:
    // A path that is not an array, or an empty one, calls Match(null, null, null) on the callback
    // (when given) and counts as found. Otherwise the tree is walked from the top, descending only
    // into nodes whose id equals the path element of their level; true once the last element was
    // matched (the callback then got the node), false when the path names nothing.
    bool Find(Forms::Engine::MtfTree& tree, const JsonUtil::Value& path, TreeSearchOper* callback);
    bool Find(MtfNode* firstNode, const JsonUtil::Value& path, TreeSearchOper* callback);

    void VisitField(MtfNode* field) override;
    void VisitFieldGroup(MtfNode* group) override;
    void VisitSet(MtfNode* set) override;
    void VisitSegment(MtfNode* segment) override;

private:
    enum class Step
    {
        NoMatch,
        Last,
        Descend
    };
    Step MatchStep(MtfNode* node);
    // Runs the walk below a matched node and steps back when it did not finish the search.
    template <typename Walk>
    void Descend(MtfNode* node, Walk walk);

    MtfNode* parent_ = nullptr;
    MtfNode* previous_ = nullptr;
    std::vector<std::string> path_;
    std::size_t position_ = 0;
    TreeSearchOper* callback_ = nullptr;
};

} // namespace TealProxy
