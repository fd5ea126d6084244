// Which special renderings a message type gets, by its identifier and schema URN. Both are
// compared whole, exactly and case-sensitively, against the lists in SpecialHandlerChoice.cpp.
#pragma once

#include <string>

namespace TealProxy::ReadMode {

struct SpecialHandlerChoice
{
    bool comPlan = false;        // communications plan ("OPTASK COMMS")
    bool taskOrgAndDuty = false; // task organisation and duty matrix ("OPGEN")
    bool emcon = false;          // emission-control plan ("OPTASK EW")
};

SpecialHandlerChoice ChooseSpecialHandlers(const std::string& messageIdentifier, const std::string& urn);

} // namespace TealProxy::ReadMode
