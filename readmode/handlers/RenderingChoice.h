// Which special renderings a message type gets, by its identifier and schema URN. Both are
// compared whole, exactly and case-sensitively, against the lists in RenderingChoice.cpp.
#pragma once

#include <string>

namespace TealProxy::ReadMode {

struct RenderingChoice
{
    bool comPlan = false;        // communications plan ("OPTASK COMMS")
    bool taskOrgAndDuty = false; // task organisation and duty matrix ("OPGEN")
    bool emcon = false;          // emission-control plan ("OPTASK EW")
};

RenderingChoice ChooseRenderings(const std::string& messageIdentifier, const std::string& urn);

} // namespace TealProxy::ReadMode
