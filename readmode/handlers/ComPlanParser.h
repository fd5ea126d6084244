// The pre-pass of the communications plan: walks the top-level sets of an OPTASK COMMS message
// (COMPLAN, FREQPLAN, CCTPRI, the amplifications after them, AJCOLID, AJLINEID), collects each
// plan's fields, circuit lines, priorities and anti-jam names, and decides whether the plan can be
// shown (usable()). Sets inside segments take no part. Field nodes are kept as pointers into the
// tree, which must outlive the parser; collected texts are plain text.
#pragma once

#include "base/mtf/MtfVisitor.h"
#include "readmode/model/ComPlan.h"
#include "readmode/parser/ReadModeBuilder.h"

#include <memory>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

struct ComPlanEntry
{
    std::string id;
    std::string title;
    std::vector<const MtfNode*> fields;
    std::vector<std::string> lineReferences;
    std::vector<const MtfNode*> amplifications;
    std::string amplificationLabel;
    std::unique_ptr<ComPlan> matrix;
};

struct CircuitLine
{
    std::string number;
    std::string title;
    // Per frequency group: the column letter and the frequency cell.
    std::vector<std::pair<std::string, std::string>> frequencies;
    std::string amplification;
};

class ComPlanParser : public Forms::Engine::MtfVisitor
{
public:
    explicit ComPlanParser(ReadModeBuilder& builder);

    int VisitMessage(Forms::Engine::MtfTree& tree) override;
    void VisitSet(MtfNode* set) override;
    void VisitSegment(MtfNode* segment) override;
    void VisitFieldGroup(MtfNode* group) override;
    void VisitField(MtfNode* field) override;

    bool usable() const { return state_ == kUsable; }
    std::vector<ComPlanEntry>& entries() { return entries_; }

    // The stretch of the text from its first to its last decimal digit ("Line 12a" gives "12").
    static std::string digitStretch(const std::string& text);

private:
    enum State
    {
        kUnusable = 0,
        kUsable = 1,
        kCollecting = 2,
    };
    struct AntiJamEntry
    {
        std::string key;
        std::string identifier;
        bool hasIdentifier = false;
    };

    bool holdsData(const std::string& text) const { return !builder_.isEmptyValue(text); }
    bool followedByAmplification(const MtfNode* set) const;
    void walkChildren(MtfNode* set, bool& flag);
    void frequencyField(const MtfNode* field, const std::string& text);
    void antiJamField(const MtfNode* field, const std::string& text);
    void finish();
    void buildMatrix(ComPlanEntry& entry, bool last);
    std::vector<std::string> lineRow(const CircuitLine& line, const std::string& number, int& footnote,
                                     ComPlan& plan) const;

    ReadModeBuilder& builder_;
    int state_ = kCollecting;
    std::vector<ComPlanEntry> entries_;
    std::vector<CircuitLine> lines_;
    std::vector<std::string> priorities_;
    std::string priorityNote_;
    std::vector<AntiJamEntry> columns_;
    std::vector<AntiJamEntry> lineNames_;
    std::vector<std::string> captions_;

    bool inComplan_ = false;
    bool inComplanGroup_ = false;
    bool inFreqplan_ = false;
    bool inFreqplanGroup_ = false;
    bool inCctpri_ = false;
    bool inAmpn_ = false;
    bool ampnAfterComplan_ = false;
    bool ampnAfterFreqplan_ = false;
    bool ampnAfterCctpri_ = false;
    bool inAjcolid_ = false;
    bool inAjlineid_ = false;
};

} // namespace TealProxy::ReadMode
