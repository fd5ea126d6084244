// The identification sets (MSGID, EXER, OPER, TEST, REAL) as the header band of the message:
// classification, category, exercise or operation, originator. They never become sections.
#pragma once

#include "readmode/parser/SetHandler.h"

#include <string>
#include <utility>
#include <vector>

namespace TealProxy::ReadMode {

class HeaderSetHandler : public SetHandler
{
public:
    using SetHandler::SetHandler;

    bool Accepts(const MtfNode* set) override;
    bool Continues(const MtfNode* set) override;
    // Collects the set's (field name, shown value) pairs; false: its children are not walked.
    bool BeginSet(const MtfNode* set) override;
    // Fills the header texts of the Message from all pairs collected so far.
    void Flush() override;
    void BeginFieldGroup(const MtfNode* /*group*/) override {}
    void EndFieldGroup() override {}
    void HandleField(const MtfNode* /*field*/) override {}

private:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    void collect(const MtfNode* set, Pairs& pairs);
    std::string centreLine(const std::string& originator) const;

    Pairs identification_;
    Pairs exercise_;
    Pairs operation_;
};

} // namespace TealProxy::ReadMode
