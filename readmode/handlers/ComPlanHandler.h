// The communications plan of an OPTASK COMMS message: when the pre-pass finds the plan usable,
// takes the COMPLAN, FREQPLAN and CCTPRI sets (with the amplifications in their run) and puts, at
// the first COMPLAN set, one "SET" section per plan: its fields, its matrix and its amplifications.
// When the plan is unusable it takes no set, and the ordinary handlers show the sets.
#pragma once

#include "readmode/handlers/ComPlanParser.h"
#include "readmode/parser/SetHandler.h"

namespace TealProxy::ReadMode {

class ComPlanHandler : public SetHandler
{
public:
    explicit ComPlanHandler(ReadModeBuilder& builder) : SetHandler(builder), parser_(builder) {}

    void Start(Forms::Engine::MtfTree& tree) override { parser_.VisitMessage(tree); }
    bool Accepts(const MtfNode* set) override;
    bool Continues(const MtfNode* set) override;
    // Never lets the parser into the plan's sets.
    bool BeginSet(const MtfNode* set) override;
    void Flush() override {}
    void BeginFieldGroup(const MtfNode* /*group*/) override {}
    void EndFieldGroup() override {}
    void HandleField(const MtfNode* /*field*/) override {}

private:
    void emit();

    ComPlanParser parser_;
    bool emitted_ = false;
};

} // namespace TealProxy::ReadMode
