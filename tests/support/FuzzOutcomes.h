// How a fuzz target's inputs ended, counted by kind and printed when the process ends as one line
// that scripts/fuzz reads, "fuzz outcomes: imported=12; refused not a readable package archive=803".
// A target whose inputs all ended in one refusal never reached what it fuzzes: the fuzz run fails it.
// One thread only, as libFuzzer calls a target.
#pragma once

#include <string>

namespace TestSupport {

// Counts one input that ended as kind: what the subject answered ("answered", "imported"), or
// "refused <why>" for a refusal, its reason as short as tells one refusal from another.
void CountFuzzOutcome(const std::string& kind);

} // namespace TestSupport
