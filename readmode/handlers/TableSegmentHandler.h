// A run of like sibling segments as one table: one row per segment, the columns of each kind of
// set side by side in set-number order, amplification and narrative references in a last column
// without caption. Each field position of a set keeps its own column. Takes a run only when its segments hold
// plain sets with few used fields. The message's closing remarks, which the tree puts at the end of
// the run's last segment, follow the table as a section of their own.
#pragma once

#include "readmode/parser/SegmentHandler.h"

#include <map>
#include <memory>
#include <set>
#include <utility>

namespace TealProxy::ReadMode {

class TableSegmentHandler : public SegmentHandler
{
public:
    using SegmentHandler::SegmentHandler;

    bool Accepts(const MtfNode* segment) override;
    bool Continues(const MtfNode* segment) override;
    void Start(Forms::Engine::MtfTree& /*tree*/) override {}
    void Flush() override {}
    void BeginSegment(const MtfNode* segment) override;
    void EndSegment() override;
    bool HandleSet(const MtfNode* set) override;
    void BeginFieldGroup(const MtfNode* /*group*/) override {}
    void EndFieldGroup() override {}
    void HandleField(const MtfNode* field) override;

private:
    using Columns = std::set<std::pair<int, int>>;

    bool runFitsTable(const MtfNode* segment) const;
    bool segmentFitsTable(const MtfNode* segment, Columns& columns) const;
    bool setFitsTable(const MtfNode* set, Columns& columns) const;
    bool isClosingRemarks(const MtfNode* set) const;

    int runSetNumber_ = 0;
    Section* openSection_ = nullptr;
    std::map<int, std::unique_ptr<Table>> setTables_;
    std::map<int, std::map<int, std::size_t>> columnOf_; // set number -> field position -> column
    std::unique_ptr<Table> notesTable_;
    Table* currentTable_ = nullptr;
    bool inNotes_ = false;
    const MtfNode* closingRemarks_ = nullptr; // shown when the run ends
};

} // namespace TealProxy::ReadMode
