/*
 * The history is a chain of owning links from the newest element down to the bottom sentinel, with
 * weak links upward for redo. current_ marks the position, and the elements above it stay
 * reachable from last_ until the next push or reset. Push, Undo and Redo move current_ and set the
 * group flags the browser reads as doCollect.
 */
#include "proxy/UndoStack.h"

#include <utility>

namespace TealProxy::ProxyFunctions {

namespace {

// Releases an element and, while nothing else holds them, the older ones below it, one at a time:
// each element's link to the older one is taken out before the element goes, so no destructor
// reaches further than one element.
void ReleaseChain(std::shared_ptr<UndoElement>&& first, std::shared_ptr<UndoElement> UndoElement::*previous)
{
    std::shared_ptr<UndoElement> e = std::move(first);
    // A use_count of 1 means this local is the only owner. An element still held by current_,
    // bottom_ or another element stops the walk and is left to that holder.
    while (e && e.use_count() == 1) {
        std::shared_ptr<UndoElement> older = std::move((*e).*previous);
        e.reset();
        e = std::move(older);
    }
}

} // namespace

UndoElement::UndoElement(ProxyContext& context, std::string tip) : context_(context), tip_(std::move(tip)) {}

UndoElement::~UndoElement()
{
    ReleaseChain(std::move(previous_), &UndoElement::previous_);
}

void UndoElement::AddCollectFlagToJson(JsonUtil::Value& object) const
{
    JsonUtil::SetBool(object, "doCollect", collect_);
}

UndoStack::UndoStack(ProxyContext& context)
    : last_(std::make_shared<BottomElement>(context)), current_(last_), bottom_(last_)
{
}

UndoStack::~UndoStack()
{
    current_.reset();
    bottom_.reset();
    // current_ and bottom_ are dropped first, so their counts do not stop the walk from last_ down
    // to the bottom.
    ReleaseChain(std::move(last_), &UndoElement::previous_);
}

void UndoStack::Push(std::shared_ptr<UndoElement> e)
{
    std::shared_ptr<UndoElement> oldLast = std::exchange(last_, std::move(e));
    UndoElement& pushed = *last_;
    // The new element is linked above the current one; the weak next_ lets redo find it without
    // owning it.
    current_->next_ = last_;
    pushed.previous_ = current_;
    current_ = last_;
    pushed.seq_ = ++counter_;
    // A push continues a group when the previous push came inside an open compound: begin, push A,
    // push B gives A false and B true.
    pushed.continuesGroup_ = depthAtLastPush_ > 0;
    pushed.inGroup_ = compoundDepth_ > 0;
    depthAtLastPush_ = compoundDepth_;
    callMayPush_ = false;
    // The undone elements above the old current one go now; the chain below stays held.
    ReleaseChain(std::move(oldLast), &UndoElement::previous_);
}

std::string UndoStack::Undo()
{
    if (current_->IsBottom()) {
        return "";
    }
    const std::shared_ptr<UndoElement> r = current_;
    current_ = r->previous_;
    compoundDepth_ = 0;
    depthAtLastPush_ = 0;
    // Undoing B asks the browser to undo once more, and undoing A ends the group.
    r->collect_ = r->continuesGroup_;
    return r->Undo();
}

std::string UndoStack::Redo()
{
    const std::shared_ptr<UndoElement> s = current_->next_.lock();
    if (!s) {
        return "";
    }
    current_ = s;
    compoundDepth_ = 0;
    depthAtLastPush_ = 0;
    // EndCompound clears inGroup_ on the group's last element, so redoing A asks for one more redo
    // and redoing B stops.
    s->collect_ = s->inGroup_;
    return s->Redo();
}

void UndoStack::Reset()
{
    std::shared_ptr<UndoElement> oldLast = std::exchange(last_, bottom_);
    std::shared_ptr<UndoElement> oldCurrent = std::exchange(current_, bottom_);
    ReleaseChain(std::move(oldLast), &UndoElement::previous_);
    ReleaseChain(std::move(oldCurrent), &UndoElement::previous_);
}

void UndoStack::EndCompound()
{
    if (compoundDepth_ <= 0) {
        return;
    }
    --compoundDepth_;
    depthAtLastPush_ = compoundDepth_;
    if (compoundDepth_ == 0 && !current_->IsBottom()) {
        current_->inGroup_ = false;
    }
}

void UndoStack::AddStateToJson(JsonUtil::Value& object) const
{
    JsonUtil::Value& state = JsonUtil::AddNode(object, "do", JsonUtil::NodeKind::Object);
    if (!current_->IsBottom()) {
        JsonUtil::SetInt(state, "seq", current_->seq_);
        JsonUtil::SetBool(state, "undo", true);
        JsonUtil::SetString(state, "undotip", current_->tip_);
    } else {
        JsonUtil::SetInt(state, "seq", 0);
        JsonUtil::SetBool(state, "undo", false);
    }
    if (const std::shared_ptr<UndoElement> next = current_->next_.lock()) {
        JsonUtil::SetBool(state, "redo", true);
        JsonUtil::SetString(state, "redotip", next->tip_);
    } else {
        JsonUtil::SetBool(state, "redo", false);
    }
}

} // namespace TealProxy::ProxyFunctions
