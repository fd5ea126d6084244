/*
 * Routes a message's segments and sets to an ordered list of set handlers, and makes each segment
 * a "SEG" section of its own. The constructor builds the list once from the message definition.
 * HandleSet keeps the chosen handler in current_ while that handler continues the following sets,
 * and Flush ends it, so the next set is chosen again from the head of the list. Field groups and
 * fields go only to current_, so they reach nothing until a set has been handled.
 */
#include "readmode/handlers/PlainSegmentHandler.h"

#include "readmode/handlers/ComPlanHandler.h"
#include "readmode/handlers/DutySetHandler.h"
#include "readmode/handlers/EmconSetHandler.h"
#include "readmode/handlers/HeaderSetHandler.h"
#include "readmode/handlers/PlainSetHandler.h"
#include "readmode/handlers/RenderingChoice.h"
#include "readmode/handlers/RepeatableSetHandler.h"
#include "readmode/handlers/TaskOrgHandler.h"

namespace TealProxy::ReadMode {

PlainSegmentHandler::PlainSegmentHandler(ReadModeBuilder& builder) : SegmentHandler(builder)
{
    const auto& definition = builder.document().GetMessageDefinition();
    // The message identifier and schema URN decide which special handlers join the list.
    const RenderingChoice renderings = ChooseRenderings(definition.identifier, definition.urn);
    // Order matters because HandleSet takes the first handler that accepts. The header handler is
    // asked first, and PlainSetHandler, which accepts every set, is asked last.
    setHandlers_.push_back(std::make_unique<HeaderSetHandler>(builder));
    // The renderings of its own that the message type gets come next, in the order
    // communications plan, task organisation, duty matrix, emission control.
    if (renderings.comPlan) {
        setHandlers_.push_back(std::make_unique<ComPlanHandler>(builder));
    }
    if (renderings.taskOrgAndDuty) {
        setHandlers_.push_back(std::make_unique<TaskOrgHandler>(builder));
        setHandlers_.push_back(std::make_unique<DutySetHandler>(builder));
    }
    if (renderings.emcon) {
        setHandlers_.push_back(std::make_unique<EmconSetHandler>(builder));
    }
    // RepeatableSetHandler comes before PlainSetHandler so that a repeatable set it accepts is
    // laid out as a table and not as fields.
    setHandlers_.push_back(std::make_unique<RepeatableSetHandler>(builder));
    setHandlers_.push_back(std::make_unique<PlainSetHandler>(builder));
}

// Accepts every segment and never continues one, so each segment is begun and ended on its own.
bool PlainSegmentHandler::Accepts(const MtfNode* /*segment*/)
{
    return true;
}

bool PlainSegmentHandler::Continues(const MtfNode* /*segment*/)
{
    return false;
}

// Each set handler gets the tree before any set is handled.
void PlainSegmentHandler::Start(Forms::Engine::MtfTree& tree)
{
    for (const auto& handler : setHandlers_) {
        handler->Start(tree);
    }
}

void PlainSegmentHandler::Flush()
{
    if (current_) {
        current_->Flush();
        // Clearing current_ makes the next set pick its handler from the list again.
        current_ = nullptr;
    }
}

void PlainSegmentHandler::BeginSegment(const MtfNode* segment)
{
    // The open set handler is flushed first, so its pending output lands in the previous section
    // and not in the new one.
    Flush();
    builder.newSection(builder.segmentHeading(segment), Forms::Engine::NodeIdText(segment), "SEG");
}

void PlainSegmentHandler::EndSegment()
{
    Flush();
    builder.closeSection();
}

bool PlainSegmentHandler::HandleSet(const MtfNode* set)
{
    // A handler that does not continue this set is ended before another is chosen.
    if (current_ && !current_->Continues(set)) {
        Flush();
    }
    if (!current_) {
        // PlainSetHandler, last in the list, accepts every set, so this loop always sets current_
        // before the call below.
        for (const auto& handler : setHandlers_) {
            if (handler->Accepts(set)) {
                current_ = handler.get();
                break;
            }
        }
    }
    // The result of BeginSet decides whether the set's children are walked into this handler.
    return current_->BeginSet(set);
}

void PlainSegmentHandler::BeginFieldGroup(const MtfNode* group)
{
    if (current_) {
        current_->BeginFieldGroup(group);
    }
}

void PlainSegmentHandler::EndFieldGroup()
{
    if (current_) {
        current_->EndFieldGroup();
    }
}

void PlainSegmentHandler::HandleField(const MtfNode* field)
{
    if (current_) {
        current_->HandleField(field);
    }
}

} // namespace TealProxy::ReadMode
