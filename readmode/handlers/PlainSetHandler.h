// Sets as sections of labelled fields: one "SET" section per set, joined by the amplification set
// that follows it; repeated field groups as a table placed before the next field outside a group;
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
    bool inGroup = false;
};

} // namespace TealProxy::ReadMode
