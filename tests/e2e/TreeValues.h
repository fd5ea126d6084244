// The field values of a document as the browser's tree shows them, each with its place, and how
// two such lists differ: what the tests that drive generated messages compare after every road.
#pragma once

#include "tests/e2e/MessageGenerator.h"

#include <nlohmann/json.hpp>
#include <string>

namespace E2e {

// Every value of a tree's "message" array (any nesting of segments, sets, groups and fields), in
// document order, each named by its set key, the set's occurrence in the tree (from 1) and its
// field number ("UNIT#2 field 1"), a component of an expanded composite by its place in it too
// ("REF#1 field 2.3"). An empty field is no value, nor is the no-data marker "-".
FieldValues TreeFieldValues(const nlohmann::ordered_json& message);

// The values that are gone or changed, and what stands in their places now, a few of each, and how
// many there were; "" when the two lists are the same value for value.
std::string ValuesDifference(const FieldValues& expected, const FieldValues& got);

// A value as one line of a report: its JSON text.
std::string ShownValue(const std::string& value);

} // namespace E2e
