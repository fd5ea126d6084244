// The undo history of a session's document: elements that each revert and repeat one edit, the
// sentinel at the bottom, and the list with its compound-operation counters.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <memory>
#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;
class UndoStack;

// One recorded edit. Every element owns the older ones below it; releasing a long history is
// done element by element, so its length never matters.
class UndoElement
{
public:
    UndoElement(ProxyContext& context, std::string tip);
    UndoElement(const UndoElement&) = delete;
    UndoElement& operator=(const UndoElement&) = delete;
    virtual ~UndoElement();

    // Revert and repeat the edit; each answers the JSON text of the changed part of the document.
    virtual std::string Undo() = 0;
    virtual std::string Redo() = 0;

    const std::string& Tip() const { return tip_; }
    // Whether the browser should undo or redo once more to finish a group.
    bool Collect() const { return collect_; }
    bool IsBottom() const { return !previous_; }

    // Appends "doCollect": the collect flag.
    void AddCollectFlagToJson(JsonUtil::Value& object) const;

protected:
    ProxyContext& Context() const { return context_; }

private:
    friend class UndoStack;

    ProxyContext& context_;
    std::string tip_;
    std::shared_ptr<UndoElement> previous_;
    std::weak_ptr<UndoElement> next_;
    int seq_ = -1; // the push number once pushed
    bool inGroup_ = false;
    bool continuesGroup_ = false;
    bool collect_ = false;
};

// The sentinel below every history: it reverts and repeats nothing.
class BottomElement : public UndoElement
{
public:
    explicit BottomElement(ProxyContext& context) : UndoElement(context, "Bottom Element") {}
    std::string Undo() override { return ""; }
    std::string Redo() override { return ""; }
};

class UndoStack
{
public:
    explicit UndoStack(ProxyContext& context);
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;
    ~UndoStack();

    // Makes e the newest element in force; the undone elements above the current one are released.
    // Uses up the call's one push. Does not check CanPush (the context does).
    void Push(std::shared_ptr<UndoElement> e);
    // Moves below the current element and answers its Undo; "" at the bottom. Closes open groups.
    std::string Undo();
    // Moves to the next newer element and answers its Redo; "" at the top. Closes open groups.
    std::string Redo();
    // Releases every element but the bottom; the push counter goes on.
    void Reset();

    // Whether a push is allowed now: the call may still push once, a compound operation is open,
    // or force is set. Edits that change the tree ask before changing it.
    bool CanPush(bool force) const { return force || callMayPush_ || compoundDepth_ > 0; }
    // The dispatcher allows one push per call; a push uses it up.
    void AllowOnePush(bool allowed) { callMayPush_ = allowed; }
    bool OnePushAllowed() const { return callMayPush_; }

    void BeginCompound() { ++compoundDepth_; }
    void EndCompound();
    int CompoundDepth() const { return compoundDepth_; }

    // Appends "do": {"seq", "undo", "undotip"?, "redo", "redotip"?}.
    void AddStateToJson(JsonUtil::Value& object) const;

    const std::shared_ptr<UndoElement>& Current() const { return current_; }

private:
    std::shared_ptr<UndoElement> last_;
    std::shared_ptr<UndoElement> current_;
    std::shared_ptr<UndoElement> bottom_;
    int counter_ = 0;
    int depthAtLastPush_ = 0;
    int compoundDepth_ = 0;
    bool callMayPush_ = false;
};

} // namespace TealProxy::ProxyFunctions
