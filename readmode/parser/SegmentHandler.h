// How a stretch of segments is shown. The message parser offers each segment to the handlers in
// order (Accepts), keeps the taker on its stack while the run of like siblings goes on
// (Continues), and hands it the sets, field groups and fields inside. Handlers write into the
// model through the builder, which outlives them.
#pragma once

#include "base/mtf/MtfVisitor.h"
#include "readmode/parser/ReadModeBuilder.h"

namespace TealProxy::ReadMode {

class SegmentHandler
{
public:
    explicit SegmentHandler(ReadModeBuilder& builder) : builder(builder) {}
    SegmentHandler(const SegmentHandler&) = delete;
    SegmentHandler& operator=(const SegmentHandler&) = delete;
    virtual ~SegmentHandler() = default;

    virtual bool Accepts(const MtfNode* segment) = 0;
    virtual bool Continues(const MtfNode* segment) = 0;
    // Once per message, before the walk.
    virtual void Start(Forms::Engine::MtfTree& tree) = 0;
    // Ends the set-level work that is open.
    virtual void Flush() = 0;
    virtual void BeginSegment(const MtfNode* segment) = 0;
    // The handler's run of segments has ended.
    virtual void EndSegment() = 0;
    // True lets the parser walk the set's children.
    virtual bool HandleSet(const MtfNode* set) = 0;
    virtual void BeginFieldGroup(const MtfNode* group) = 0;
    virtual void EndFieldGroup() = 0;
    // Any field node, a composite field as a whole.
    virtual void HandleField(const MtfNode* field) = 0;

protected:
    ReadModeBuilder& builder;
};

} // namespace TealProxy::ReadMode
