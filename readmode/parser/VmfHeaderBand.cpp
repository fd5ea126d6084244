/*
 * Fills a VMF message's header band from its 47001 header. The numeric classification code becomes
 * a marking name. The originator unit, given as its name with the reference number in brackets,
 * becomes the right-hand text and the centre line after the from caption.
 */
#include "readmode/parser/VmfHeaderBand.h"

#include "base/message/FormsMetaDataMessage.h"
#include "readmode/text/Captions.h"

#include <array>

namespace TealProxy::ReadMode {

std::string VmfClassification(int code)
{
    static constexpr std::array<const char*, 4> kNames = {"UNCLASSIFIED", "CONFIDENTIAL", "SECRET",
                                                          "TOP SECRET"};
    // Codes below 0 or from 4 up give an empty marking instead of reading past the table.
    return code >= 0 && code < static_cast<int>(kNames.size()) ? kNames[static_cast<std::size_t>(code)] : "";
}

namespace {

// The unit's name with its reference number in brackets, or whichever of them it has.
std::string UnitText(const Mil47001::Mil47001Address& unit)
{
    // A reference number of -1 means none, so no digits are added; a unit named X with number 12
    // gives "X (12)", with -1 just "X".
    std::string number =
        unit.unitReferenceNumber == -1 ? std::string() : std::to_string(unit.unitReferenceNumber);
    if (!unit.HasName()) {
        return number;
    }
    const std::string name = unit.unitName;
    return number.empty() ? name : name + " (" + number + ")";
}

} // namespace

void FillVmfHeaderBand(Message& message, const FormsMetaDataMessage& container,
                       const ReadModeOptions& options)
{
    // Without a header the band set earlier stays as it is.
    if (!container.HasHeader()) {
        return;
    }
    message.clas = VmfClassification(container.GetHeader().securityClassification);
    const std::string originator = UnitText(container.GetEnvelope().originator);
    message.right = originator;
    // An empty originator leaves the centre line empty rather than a caption with nothing after
    // it.
    message.centre = originator.empty() ? std::string() : upperFirst(options.fromCaption) + " " + originator;
}

} // namespace TealProxy::ReadMode
