// The fit test of a task-organisation tree: levels and left neighbours, common box heights of the
// levels 1 to 3, the diagram height, and the horizontal positions with the width of each level.
#include "readmode/handlers/TaskOrgHandler.h"

#include <algorithm>
#include <array>

namespace TealProxy::ReadMode {

namespace {

constexpr int kLevelGap = 20;
constexpr int kBoxMargin = 40;
constexpr int kMostDiagramHeight = 1100;
constexpr int kMostLevelWidth = 774;
constexpr int kLastMeasuredLevel = 4; // widths checked for the levels 0 to 4
constexpr int kFirstCommonLevel = 1;  // levels whose boxes share one height
constexpr int kLastCommonLevel = 3;

using Slots = std::array<TaskOrgNode*, kMaxTaskOrgLevel>;   // per parent level 0 to 4
using Widths = std::array<int, kMaxTaskOrgLevel + 1>;       // per level 0 to 5
using LevelHeights = std::array<int, kLastCommonLevel + 1>; // per level 0 to 3

// Gives the children of the node their level, parent and left neighbour; false when a child
// would lie below the deepest level.
bool Link(TaskOrgNode& node, Slots& slots)
{
    if (node.children.empty()) {
        return true;
    }
    if (node.level >= kMaxTaskOrgLevel) {
        return false;
    }
    const auto level = static_cast<std::size_t>(node.level);
    TaskOrgNode* previous = slots[level];
    for (const auto& child : node.children) {
        child->level = node.level + 1;
        child->parent = &node;
        child->leftNeighbour = previous;
        previous = child.get();
        if (!Link(*child, slots)) {
            return false;
        }
    }
    slots[level] = node.children.back().get();
    return true;
}

void CollectHeights(const TaskOrgNode& node, LevelHeights& heights)
{
    if (node.level >= kFirstCommonLevel && node.level <= kLastCommonLevel) {
        auto& height = heights[static_cast<std::size_t>(node.level)];
        height = std::max(height, node.height);
    }
    for (const auto& child : node.children) {
        CollectHeights(*child, heights);
    }
}

void ApplyHeights(TaskOrgNode& node, const LevelHeights& heights)
{
    node.maxLevelHeightProperty = node.level >= kFirstCommonLevel && node.level <= kLastCommonLevel
                                      ? heights[static_cast<std::size_t>(node.level)]
                                      : 0;
    for (const auto& child : node.children) {
        ApplyHeights(*child, heights);
    }
}

int DeepestPath(const TaskOrgNode& node, int above)
{
    const int here =
        above + kLevelGap + (node.maxLevelHeightProperty != 0 ? node.maxLevelHeightProperty : node.height);
    int deepest = here;
    for (const auto& child : node.children) {
        deepest = std::max(deepest, DeepestPath(*child, here));
    }
    return deepest;
}

void Shift(TaskOrgNode& node, int by)
{
    for (const auto& child : node.children) {
        child->left += by;
        Shift(*child, by);
    }
}

// Children before their parent; a parent centred over its children, pushed right of its left
// neighbour (or of the diagram's left edge, when it is wider than its children) when needed, its
// subtree with it.
void Place(TaskOrgNode& node, Widths& widths)
{
    for (const auto& child : node.children) {
        Place(*child, widths);
    }
    const TaskOrgNode* neighbour = node.leftNeighbour;
    if (!node.children.empty()) {
        const TaskOrgNode& first = *node.children.front();
        const TaskOrgNode& last = *node.children.back();
        const int span = (last.left + last.width) - first.left;
        node.left = first.left + span / 2 - node.width / 2;
        const int least = neighbour ? neighbour->left + neighbour->width + kBoxMargin : 0;
        if (least > node.left) {
            const int by = least - node.left;
            node.left += by;
            Shift(node, by);
        }
    } else {
        node.left = neighbour ? neighbour->left + neighbour->width + kBoxMargin : 0;
    }
    int& width = widths[static_cast<std::size_t>(node.level)];
    if (node.left != 0 && node.left > width) {
        width = node.left;
    } else {
        width += node.width + kBoxMargin;
    }
}

} // namespace

bool LayOutTaskOrgTree(TaskOrgNode& root)
{
    root.level = 0;
    root.parent = nullptr;
    root.leftNeighbour = nullptr;
    Slots slots{};
    if (!Link(root, slots)) {
        return false;
    }
    LevelHeights heights{};
    CollectHeights(root, heights);
    ApplyHeights(root, heights);
    root.diagramHeight = DeepestPath(root, 0);
    if (root.diagramHeight > kMostDiagramHeight) {
        return false;
    }
    Widths widths{};
    Place(root, widths);
    return std::all_of(widths.begin(), widths.begin() + kLastMeasuredLevel + 1,
                       [](int width) { return width <= kMostLevelWidth; });
}

} // namespace TealProxy::ReadMode
