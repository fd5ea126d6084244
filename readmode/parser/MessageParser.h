// Turns one message's parse tree into the read-mode model: every segment goes to a segment
// handler (a run of like segments as one table, else plain sections), every set through the plain
// segment handler to a set handler. Construct, VisitMessage once, then read model(), which lives
// as long as the parser. The document and options must outlive it; engine failures propagate.
#pragma once

#include "base/mtf/MtfVisitor.h"
#include "readmode/handlers/PlainSegmentHandler.h"
#include "readmode/handlers/TableSegmentHandler.h"
#include "readmode/parser/ReadModeBuilder.h"

#include <vector>

namespace TealProxy::ReadMode {

class MessageParser : public Forms::Engine::MtfVisitor
{
public:
    MessageParser(MsgDefHelper& document, const ReadModeOptions& options);

    void VisitField(MtfNode* field) override;
    void VisitFieldGroup(MtfNode* group) override;
    void VisitSet(MtfNode* set) override;
    void VisitSegment(MtfNode* segment) override;
    int VisitMessage(Forms::Engine::MtfTree& tree) override;

    const Message& model() const { return builder_.message(); }

private:
    SegmentHandler& current();

    ReadModeBuilder builder_;
    TableSegmentHandler tableHandler_;
    PlainSegmentHandler plainHandler_; // also the default handler
    std::vector<SegmentHandler*> handlers_;
    std::vector<SegmentHandler*> stack_;
    int depth_ = 0;
};

} // namespace TealProxy::ReadMode
