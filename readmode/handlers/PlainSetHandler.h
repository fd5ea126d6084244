// Sets as sections of labelled fields: one "SET" section per set, joined by the amplification set
// that follows it; each repeated field group as a table of its own, placed before the next field outside it;
// the unrecognised set's text split into fields labelled "?". Takes every set.
#pragma once

#include "readmode/parser/SetHandler.h"

#include <memory>

namespace TealProxy::ReadMode {

class PlainSetHandler : public SetHandler, protected SetHandlerBase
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
    void addUnrecognisedFields(const MtfNode* field);

    std::unique_ptr<Table> pendingTable;
    int pendingGroup = 0; // the group (its first field number) whose occurrences the table holds
    bool inGroup = false;
};

} // namespace TealProxy::ReadMode
