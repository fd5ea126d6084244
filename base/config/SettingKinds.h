// The kind of value the program reads from each setting of the Shared scope that an operator
// writes by hand. A setting written as another kind (a number given type="string", a value without
// a type) reads as its built-in value, so the limits written would not hold: a front end checks
// them all as it starts and refuses to start on the first that is not written as it is read.
#pragma once

#include "base/config/Config.h"

namespace TealConfig {

// Throws TEAL::IOException naming the first setting whose value is not of the kind the program
// reads from it, and how to write it.
void CheckSettingKinds(Forms::Config& store);

} // namespace TealConfig
