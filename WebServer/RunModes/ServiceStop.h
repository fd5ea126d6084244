// The stop request of the service run: set once by the stop handler, waited for by the runner.
#pragma once

namespace TealProxy {

// Sets the stop flag and wakes the waiting runner; always true.
bool SignalServiceStop();

// Waits until the stop flag is set (returns at once when it is set already).
void WaitForServiceStop();

} // namespace TealProxy
