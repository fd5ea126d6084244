// Reading the arguments of the field operations: required members whose absence fails the call
// as an engine failure naming the operation's unit, and lists of positive numbers.
#pragma once

#include "WebServer/Common/JsonUtil.h"

#include <memory>
#include <string>

namespace TealProxy::Operations {

// The member as an int; a missing one raises the not-found error of the JSON helpers with unit.
inline int RequiredInt(const JsonUtil::Value& arguments, const char* name, const char* unit, int line)
{
    (void)JsonUtil::GetMemberConst(arguments, name, unit, line);
    return JsonUtil::GetInt(arguments, name, 0);
}

// The positive ints of a JSON array, zero-terminated as the template setters take them; null when
// there are none. Zero and negative numbers are left out, as a 0 would end the list early.
std::unique_ptr<int[]> PositiveIntList(const JsonUtil::Value& array);

// Integers as a JSON array; a null list gives an empty array.
JsonUtil::Value IntArray(const int* values);

} // namespace TealProxy::Operations
