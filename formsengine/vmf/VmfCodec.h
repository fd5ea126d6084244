// VMF user data of a message type: for each set-list entry a presence bit, an "another follows"
// bit after each occurrence of a repeatable set, per field entry a presence bit and the value in
// its format's layout (unsigned number of N bits, or up to n 7-bit characters ended by DEL).
#pragma once

#include "formsengine/text/TextParser.h"

#include <string>
#include <string_view>
#include <vector>

namespace Forms::Engine {

// Input that does not decode completely and exactly throws Exception(kCannotParse).
ParseOutput DecodeVmf(const TypeView& type, std::string_view bytes);

struct VmfEncoded
{
    std::string bytes;
    bool ok = true; // false when a value does not fit its layout (written as 0 / cut)
    // What could not be held, one entry each: "<set> field <position>: <value>", or the set alone
    // when the set itself has no place.
    std::vector<std::string> refused;
};

VmfEncoded EncodeVmf(const TypeView& type, const MtfNode* first);

} // namespace Forms::Engine
