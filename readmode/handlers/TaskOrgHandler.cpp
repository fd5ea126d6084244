/*
 * Builds a task-organisation diagram from a run of TASKORG and amplification sets when the run
 * ends. Flush passes the collected table to buildForest. buildForest has buildNodes make one node
 * per row group, links each node to its parent by hierarchy number, lays out and checks each tree,
 * and then numbers the amplifications. If any of these steps fails, the forest is dropped and the
 * base handler shows the table instead.
 */
#include "readmode/handlers/TaskOrgHandler.h"

#include "readmode/text/LineWidths.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace TealProxy::ReadMode {

namespace {

constexpr int kLineHeight = 17;
constexpr int kMinimumBoxWidth = 100;

// Numbers amplifications in pre-order across the forest as "1)", "2)" and so on; nodes without
// text leave the counter unchanged, so the numbers stay consecutive.
void NumberAmplifications(TaskOrgNode& node, int& counter)
{
    if (!node.amplificationText.empty()) {
        node.amplificationNumber = std::to_string(counter++) + ")";
    }
    for (const auto& child : node.children) {
        NumberAmplifications(*child, counter);
    }
}

// Drops the child links of a forest that is not drawn, so that no destructor walks a deep chain.
struct ForestUnlinker
{
    std::vector<TaskOrgNodePtr>& nodes;
    bool keep = false;
    ~ForestUnlinker()
    {
        // keep is set only once the forest is returned; every earlier exit clears the child links,
        // so each node is freed on its own with the vector.
        if (!keep) {
            for (const auto& node : nodes) {
                node->children.clear();
            }
        }
    }
};

} // namespace

bool TaskOrgHandler::Accepts(const MtfNode* set)
{
    return builder.document().GetSetKey(set->GetSetNumber()) == "TASKORG";
}

bool TaskOrgHandler::Continues(const MtfNode* set)
{
    return ReadModeBuilder::isAmplification(set) || Accepts(set);
}

void TaskOrgHandler::Flush()
{
    if (table && openSection) {
        if (auto roots = buildForest(*table)) {
            auto organisation = std::make_unique<TaskOrg>();
            organisation->roots = std::move(*roots);
            openSection->contents.push_back(std::move(organisation));
            openSection->keepTogether = true;
            // Only this success path resets the table and returns; on any failure the table stays
            // for RepeatableSetHandler::Flush to show.
            table.reset();
            closeOpenSection(builder);
            return;
        }
    }
    RepeatableSetHandler::Flush();
}

std::vector<TaskOrgNodePtr> TaskOrgHandler::buildNodes(const Table& collected, bool& everyRowNumbered) const
{
    const std::size_t captions = collected.header.size();
    constexpr std::size_t kUnitColumn = 3;
    std::map<std::string, std::string> notes;
    for (const auto& note : collected.notes) {
        notes.emplace(note.reference, note.text);
    }
    std::vector<TaskOrgNodePtr> nodes;
    everyRowNumbered = true;
    const auto& rows = collected.rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TableRow& row = rows[r];
        // A row whose first cell is covered lies in the span of an earlier row, whose node has
        // already taken its units.
        if (row.empty() || row.front().covered) {
            continue;
        }
        auto node = std::make_shared<TaskOrgNode>();
        node->rawHierarchyText = row.front().value;
        // E.g. "TG 1,2" gives "1,2" and then "1.2": the prefix before the first digit is dropped
        // and commas become dots, so ParentNumber can split at the last dot.
        node->hierarchyNumber = HierarchyText(node->rawHierarchyText);
        std::replace(node->hierarchyNumber.begin(), node->hierarchyNumber.end(), ',', '.');
        for (std::size_t c = 0; c < std::min<std::size_t>(3, row.size()); ++c) {
            if (!row[c].covered && !builder.isEmptyValue(row[c].value)) {
                node->header.push_back(row[c].value);
            }
        }
        // The first column past the captions holds the note reference; a reference with no note
        // gives no amplification.
        if (row.size() > captions && !row[captions].covered) {
            auto note = notes.find(row[captions].value);
            if (note != notes.end()) {
                node->amplificationText = note->second;
            }
        }
        // Only a captioned fourth column holds units; a reference there is the notes column.
        if (row.size() > kUnitColumn && kUnitColumn < captions) {
            // The first cell's span counts the rows of one element; each of those rows may add a
            // unit line, and r then skips past them. A span below 1 counts as 1.
            const std::size_t span = static_cast<std::size_t>(std::max(1, row.front().span()));
            for (std::size_t k = 0; k < span && r + k < rows.size(); ++k) {
                const TableRow& covered = rows[r + k];
                // A set without units has an empty cell in the units column.
                if (covered.size() > kUnitColumn && !covered[kUnitColumn].covered &&
                    !builder.isEmptyValue(covered[kUnitColumn].value)) {
                    node->units.push_back(covered[kUnitColumn].value);
                }
            }
            r += span - 1;
        }
        std::size_t longest = 0;
        for (const auto* lines : {&node->header, &node->units}) {
            for (const auto& line : *lines) {
                longest = std::max(longest, sheetLineWidth(line));
            }
        }
        node->height = kLineHeight * static_cast<int>(node->header.size() + node->units.size()) +
                       (node->amplificationText.empty() ? 0 : kLineHeight);
        // As wide as its longest line as the fonts draw it, so that the fit test and the page agree.
        node->width = std::max(kMinimumBoxWidth, static_cast<int>(std::min<std::size_t>(longest, 1000000)));
        // The unnumbered row is dropped, but the flag makes buildForest reject the whole diagram.
        if (node->hierarchyNumber.empty()) {
            everyRowNumbered = false;
            continue;
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::optional<std::vector<TaskOrgNodePtr>> TaskOrgHandler::buildForest(const Table& collected) const
{
    bool everyRowNumbered = true;
    std::vector<TaskOrgNodePtr> nodes = buildNodes(collected, everyRowNumbered);
    if (!everyRowNumbered) {
        return std::nullopt;
    }
    ForestUnlinker unlinker{nodes};
    std::map<std::string, TaskOrgNode*> byId;
    for (const auto& node : nodes) {
        if (!byId.emplace(ScriptId(node->hierarchyNumber), node.get()).second) {
            return std::nullopt; // a repeated number
        }
    }
    // Sorts by the leading integer of the first component, then by separator count, then by text:
    // "1.1" (1,1) comes before "2" (2,0), and "1" before "1.1". This order fixes the order of
    // roots and of each parent's children.
    std::stable_sort(nodes.begin(), nodes.end(), [](const TaskOrgNodePtr& a, const TaskOrgNodePtr& b) {
        const std::string& ta = a->rawHierarchyText;
        const std::string& tb = b->rawHierarchyText;
        return std::make_tuple(LeadingInteger(HierarchyText(FirstComponent(ta))), SeparatorCount(ta),
                               HierarchyText(ta)) <
               std::make_tuple(LeadingInteger(HierarchyText(FirstComponent(tb))), SeparatorCount(tb),
                               HierarchyText(tb));
    });
    std::vector<TaskOrgNodePtr> roots;
    for (const auto& node : nodes) {
        // E.g. "1.2.3" looks for "1.2"; "2.1" without "2" becomes a root of its own.
        const std::string parentNumber = ParentNumber(node->hierarchyNumber);
        const auto parent = parentNumber.empty() ? byId.end() : byId.find(ScriptId(parentNumber));
        if (parent != byId.end()) {
            parent->second->children.push_back(node);
        } else {
            roots.push_back(node);
        }
    }
    // A single tree that is too deep or does not fit rejects the whole forest.
    for (const auto& root : roots) {
        if (!LayOutTaskOrgTree(*root)) {
            return std::nullopt;
        }
    }
    int counter = 1;
    for (const auto& root : roots) {
        NumberAmplifications(*root, counter);
    }
    unlinker.keep = true;
    return roots;
}

} // namespace TealProxy::ReadMode
