// A run of one repeatable set as a table: one row per set, its repeated field groups as further
// rows under cells that span them, amplifications as note references. Takes table sets, and other
// repeatable sets whose run uses at most three field definitions.
#pragma once

#include "readmode/parser/SetHandler.h"

#include <memory>

namespace TealProxy::ReadMode {

class RepeatableSetHandler : public SetHandler, protected SetHandlerBase
{
public:
    using SetHandler::SetHandler;

    bool Accepts(const MtfNode* set) override;
    bool Continues(const MtfNode* set) override;
    bool BeginSet(const MtfNode* set) override;
    void Flush() override;
    void BeginFieldGroup(const MtfNode* group) override;
    void EndFieldGroup() override;
    void HandleField(const MtfNode* field) override;

protected:
    // The number of field definitions that hold a value in the run of sets beginning at set.
    std::size_t usedFieldDefinitions(const MtfNode* set) const;

    std::unique_ptr<Table> table;
    int lastSetNumber = -1;
    int refusedSetNumber = 0;
    bool inNotes = false;
    std::size_t baseRow = 0;
    std::size_t spanColumns = 0;
    bool firstGroup = true;
    bool inGroup = false;
};

} // namespace TealProxy::ReadMode
