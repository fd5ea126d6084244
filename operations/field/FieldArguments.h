// The number lists of the field operations' arguments and answers.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <memory>

namespace TealProxy::Operations {

// The positive ints of a JSON array, zero-terminated as the template setters take them; null when
// there are none. Zero and negative numbers are left out, as a 0 would end the list early.
std::unique_ptr<int[]> PositiveIntList(const JsonUtil::Value& array);

// Integers as a JSON array; a null list gives an empty array.
JsonUtil::Value IntArray(const int* values);

} // namespace TealProxy::Operations
