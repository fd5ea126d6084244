// A run of TASKORG sets (with AMPN sets anywhere in it) as a task-organisation diagram: the sets
// are collected as the repeatable-set table, and at the end of the run turned into a forest of
// task elements by their hierarchy numbers. When a number is missing or repeated, the tree is
// deeper than the diagram holds, or it would not fit a printed page, the table is shown instead.
#pragma once

#include "readmode/handlers/RepeatableSetHandler.h"
#include "readmode/handlers/TaskOrgUtil.h"
#include "readmode/model/TaskOrg.h"

#include <optional>
#include <vector>

namespace TealProxy::ReadMode {

class TaskOrgHandler : public RepeatableSetHandler, protected TaskOrgUtil
{
public:
    using RepeatableSetHandler::RepeatableSetHandler;

    bool Accepts(const MtfNode* set) override;
    bool Continues(const MtfNode* set) override;
    void Flush() override;

private:
    // The roots of the drawn forest, or nothing when the table must be shown.
    std::optional<std::vector<TaskOrgNodePtr>> buildForest(const Table& collected) const;
    std::vector<TaskOrgNodePtr> buildNodes(const Table& collected, bool& everyRowNumbered) const;
};

// Lays out one tree (levels, links, box heights, positions) and tells whether its diagram fits a
// printed page; a tree deeper than kMaxTaskOrgLevel never fits and is not walked further down.
bool LayOutTaskOrgTree(TaskOrgNode& root);

} // namespace TealProxy::ReadMode
