// How a run of sets is shown. The plain segment handler offers each set to its set handlers in
// order (Accepts) while none is current, keeps the current one while Continues holds, and ends its
// run with Flush. SetHandlerBase holds the "SET" section a run opens.
#pragma once

#include "base/mtf/MtfVisitor.h"
#include "readmode/parser/ReadModeBuilder.h"

#include <string>

namespace TealProxy::ReadMode {

class SetHandler
{
public:
    explicit SetHandler(ReadModeBuilder& builder) : builder(builder) {}
    SetHandler(const SetHandler&) = delete;
    SetHandler& operator=(const SetHandler&) = delete;
    virtual ~SetHandler() = default;

    // Once per message, before the walk (a handler that looks at the whole message first).
    virtual void Start(Forms::Engine::MtfTree& /*tree*/) {}
    virtual bool Accepts(const MtfNode* set) = 0;
    virtual bool Continues(const MtfNode* set) = 0;
    // The handler takes the set; true lets the parser walk the set's children.
    virtual bool BeginSet(const MtfNode* set) = 0;
    // The run has ended: finish the output and close what the run opened.
    virtual void Flush() = 0;
    virtual void BeginFieldGroup(const MtfNode* group) = 0;
    virtual void EndFieldGroup() = 0;
    virtual void HandleField(const MtfNode* field) = 0;

protected:
    ReadModeBuilder& builder;
};

// The section that a run of sets opens, and whether a later set (an amplification) joined it.
class SetHandlerBase
{
protected:
    // Opens the run's "SET" section, or marks it continued by this set when one is open.
    void openOrContinue(ReadModeBuilder& builder, const MtfNode* set);
    void closeOpenSection(ReadModeBuilder& builder);

    Section* openSection = nullptr; // owned by the builder while open
    bool continued = false;
    std::string continuedHeading;
};

} // namespace TealProxy::ReadMode
