// The address-space limit of an engine process: one request (read mode of a huge message, say)
// fails with an out-of-memory error of its own instead of taking the machine's memory.
#pragma once

namespace TealProxy {

// Sets the engine's address-space limit to Server/EngineMemoryLimit MiB (0: no limit) through
// Platform::LimitAddressSpace, which keeps a tighter limit and sets none in builds with sanitizers;
// a limit that cannot be set is logged. Programs the engine starts inherit it (the HTML-to-PDF
// program needs about 2 GiB).
void LimitEngineAddressSpace();

} // namespace TealProxy
