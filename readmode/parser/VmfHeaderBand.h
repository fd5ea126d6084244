// The header band of a VMF message that came with its 47001 header: its classification marking
// and originator come from that header, as an APP-11 message's come from its identification set.
#pragma once

#include "readmode/ReadModeOptions.h"
#include "readmode/model/Model.h"

namespace TealProxy {
class FormsMetaDataMessage;
}

namespace TealProxy::ReadMode {

// "UNCLASSIFIED", "CONFIDENTIAL", "SECRET", "TOP SECRET" for the header's codes 0-3; "" otherwise.
std::string VmfClassification(int code);

// Sets the band's classification line, originator and centre line from the container's header and
// addresses when the message has its own (decoded from, or encoded to, a 47001 packet, or brought
// by its saved XML); a message without that header keeps its band.
void FillVmfHeaderBand(Message& message, const FormsMetaDataMessage& container,
                       const ReadModeOptions& options);

} // namespace TealProxy::ReadMode
