#include "readmode/handlers/RenderingChoice.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace TealProxy::ReadMode {

namespace {

// Schema URNs whose OPGEN and OPTASK COMMS messages get the special renderings. The second entry
// lacks the "urn:int:nato:mtf:" of its neighbours and is compared as written.
constexpr std::array<std::string_view, 8> kPlanUrns = {
    "urn:nato:mtf:app-11(d):1",
    "app-11(c):change02",
    "urn:int:nato:mtf:app-11(c):change01",
    "urn:mtf:mil:mil-std-6040(series):b.0.01.10",
    "urn:mtf:mil:6040b:B.0.01.10",
    "urn:mtf:mil:6040b-c1:B.1.01.10",
    "urn:mtf:mil:6040b:B.1.01.11",
    "urn:mtf:mil:6040b:B.1.01.12",
};

// Schema URNs whose OPTASK EW messages get the emission-control plan.
constexpr std::array<std::string_view, 3> kEmconUrns = {
    "urn:int:nato:mtf:app-11(c):original",
    "urn:int:nato:mtf:app-11(c):change01",
    "urn:nato:mtf:app-11(d):1",
};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& list, const std::string& urn)
{
    return std::find(list.begin(), list.end(), urn) != list.end();
}

} // namespace

RenderingChoice ChooseRenderings(const std::string& messageIdentifier, const std::string& urn)
{
    RenderingChoice choice;
    choice.comPlan = messageIdentifier == "OPTASK COMMS" && Contains(kPlanUrns, urn);
    choice.taskOrgAndDuty = messageIdentifier == "OPGEN" && Contains(kPlanUrns, urn);
    choice.emcon = messageIdentifier == "OPTASK EW" && Contains(kEmconUrns, urn);
    return choice;
}

} // namespace TealProxy::ReadMode
