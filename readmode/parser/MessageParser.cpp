/*
 * Walks the parse tree and routes each node to a segment handler: the table handler when it
 * accepts a segment, else the plain handler, which also serves whatever lies outside segments. A
 * stack keeps at most one handler per segment depth. VisitSegment ends a handler when its sibling
 * run changes kind or ends. After the walk the plain handler is flushed, and a VMF header band is
 * filled from the document.
 */
#include "readmode/parser/MessageParser.h"

#include "proxy/document/ProxyDocument.h"
#include "readmode/parser/VmfHeaderBand.h"

namespace TealProxy::ReadMode {

using Forms::Engine::kMtfSegment;

MessageParser::MessageParser(MsgDefHelper& document, const ReadModeOptions& options)
    : builder_(document, options), tableHandler_(builder_),
      plainHandler_(builder_), handlers_{&tableHandler_, &plainHandler_}
{
}

SegmentHandler& MessageParser::current()
{
    return stack_.empty() ? static_cast<SegmentHandler&>(plainHandler_) : *stack_.back();
}

int MessageParser::VisitMessage(Forms::Engine::MtfTree& tree)
{
    depth_ = 0;
    // Positions are enabled only when markers were requested and the first node uses the WGS 84
    // datum.
    if (builder_.options().includePositionFieldMarkers &&
        builder_.document().UsesWgs84Datum(tree.GetFirstNode())) {
        builder_.setPositionsEnabled(true);
    }
    for (SegmentHandler* handler : handlers_) {
        handler->Start(tree);
    }
    int result = MtfVisitor::VisitMessage(tree);
    plainHandler_.Flush();
    // A VMF message names its classification and originator in its 47001 header, not in a set.
    if (const auto* document = dynamic_cast<const ProxyDocument*>(&builder_.document())) {
        FillVmfHeaderBand(builder_.message(), document->Message(), builder_.options());
    }
    return result;
}

void MessageParser::VisitSegment(MtfNode* segment)
{
    plainHandler_.Flush();
    ++depth_;
    const auto depth = static_cast<std::size_t>(depth_);
    // A handler already at this depth ends its run when the new sibling is not like the ones
    // before it.
    if (stack_.size() == depth && !stack_.back()->Continues(segment)) {
        stack_.back()->EndSegment();
        stack_.pop_back();
    }
    if (stack_.size() < depth) {
        for (SegmentHandler* handler : handlers_) {
            if (handler->Accepts(segment)) {
                stack_.push_back(handler);
                break;
            }
        }
    }
    current().BeginSegment(segment);
    MtfVisitor::VisitSegment(segment);
    // After the last segment of a sibling run the handler ends and leaves the stack, so a later
    // run at this depth is offered to the handlers afresh.
    if (!segment->next || segment->next->GetType() != kMtfSegment) {
        current().EndSegment();
        stack_.pop_back();
    }
    --depth_;
}

void MessageParser::VisitSet(MtfNode* set)
{
    if (current().HandleSet(set)) {
        MtfVisitor::VisitSet(set);
    }
}

void MessageParser::VisitFieldGroup(MtfNode* group)
{
    current().BeginFieldGroup(group);
    MtfVisitor::VisitFieldGroup(group);
    current().EndFieldGroup();
}

void MessageParser::VisitField(MtfNode* field)
{
    current().HandleField(field);
}

} // namespace TealProxy::ReadMode
