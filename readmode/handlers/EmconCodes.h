// The fixed code tables of the emission-control plan: unit categories by index letter and
// equipment by index number, each with the key of its display text in the error-text table.
#pragma once

#include <utility>
#include <vector>

namespace TealProxy::ReadMode {

using EmconCode = std::pair<const char*, const char*>; // code, text key

const std::vector<EmconCode>& EmconUnitCodes();
const std::vector<EmconCode>& EmconEquipmentCodes();

} // namespace TealProxy::ReadMode
