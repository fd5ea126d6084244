// The task organisation of an OPGEN message as a model node: a forest of task elements placed by
// their hierarchy numbers, each a box of title lines, unit lines and an amplification. Filled by
// the task-organisation handler, which never makes a tree deeper than kMaxTaskOrgLevel levels below
// its root; a writer may rely on that and refuse anything deeper.
#pragma once

#include "readmode/model/Model.h"

#include <memory>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

// Deepest level below a root (the root being level 0) that a drawn task organisation holds.
inline constexpr int kMaxTaskOrgLevel = 5;

// One task element. Children are owned by their parent; parent and leftNeighbour are plain links
// into the same tree, used by the layout only.
struct TaskOrgNode
{
    bool declared = false;          // for a writer that declares each node once
    int maxLevelHeightProperty = 0; // common box height of the node's level (levels 1 to 3), else 0
    int height = 0;                 // box height in pixels
    int width = 0;                  // box width in pixels
    int left = 0;                   // horizontal position in pixels
    int level = 0;                  // depth in its tree, the root being 0
    int diagramHeight = 0;          // on a root: height of its tree's diagram, else 0
    TaskOrgNode* leftNeighbour = nullptr;
    TaskOrgNode* parent = nullptr;
    std::string rawHierarchyText; // the first cell's value as shown
    std::string hierarchyNumber;  // "1.2.3"
    std::vector<std::string> header;
    std::vector<std::string> units;
    std::vector<std::shared_ptr<TaskOrgNode>> children;
    std::string amplificationText;
    std::string amplificationNumber; // "1)", "2)", ... or empty
};

using TaskOrgNodePtr = std::shared_ptr<TaskOrgNode>;

class TaskOrg : public Node
{
public:
    void accept(Visitor& visitor) const override { visitor.TaskOrg(*this); }

    std::vector<TaskOrgNodePtr> roots;
};

} // namespace TealProxy::ReadMode
