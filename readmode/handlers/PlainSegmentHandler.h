// The default segment handler: each segment is a "SEG" section of its own, and sets (also those
// outside segments) go to the message type's list of set handlers: header, the special ones the
// type gets, repeatable, plain (which takes every set).
#pragma once

#include "readmode/parser/SegmentHandler.h"
#include "readmode/parser/SetHandler.h"

#include <memory>
#include <vector>

namespace TealProxy::ReadMode {

class PlainSegmentHandler : public SegmentHandler
{
public:
    explicit PlainSegmentHandler(ReadModeBuilder& builder);

    bool Accepts(const MtfNode* segment) override;
    bool Continues(const MtfNode* segment) override;
    void Start(Forms::Engine::MtfTree& tree) override;
    void Flush() override;
    void BeginSegment(const MtfNode* segment) override;
    void EndSegment() override;
    bool HandleSet(const MtfNode* set) override;
    void BeginFieldGroup(const MtfNode* group) override;
    void EndFieldGroup() override;
    void HandleField(const MtfNode* field) override;

private:
    std::vector<std::unique_ptr<SetHandler>> setHandlers_;
    SetHandler* current_ = nullptr;
};

} // namespace TealProxy::ReadMode
