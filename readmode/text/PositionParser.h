// Recognises position values in field texts: latitude and longitude (with its coordinates),
// MGRS, UTM and polar grid references. The patterns are compiled once per process and only read
// afterwards, so any thread may call.
#pragma once

#include "readmode/model/Model.h"

#include <string>

namespace TealProxy::ReadMode {

// The PositionFormat of text (kNoPosition when it is none). Only kLatitudeLongitude sets the
// coordinates of position; its positionFormat is set to the result.
int parsePosition(const std::string& text, Position& position);

} // namespace TealProxy::ReadMode
