// How a number of VMF user data (a format with vmf=N<bits>) is written: as its value in bits, so
// the text it comes back as is the value's digits, with zeros in front only up to the format's
// shortest length. Every reading of user data and every value typed into such a field keep to it.
#pragma once

#include "formsengine/catalogue/Model.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Forms::Engine {

// The text a value of the format reads back as from user data.
std::string NumberText(const Cat::Format& format, std::uint64_t value);

// The text a value given to a field of the format comes back as once written as user data, when
// the format is a VMF number, the value is digits only, and the two differ ("007" comes back "7",
// "5" in a format of three digits "005"); nullopt otherwise.
std::optional<std::string> WrittenNumber(const Cat::Format& format, const std::string& value);

} // namespace Forms::Engine
