// The address-space limit of an engine process: one request (read mode of a huge message, say)
// fails with an out-of-memory error of its own instead of taking the machine's memory.
#pragma once

namespace TealProxy {

// Sets the engine's soft RLIMIT_AS to Server/EngineMemoryLimit MiB (0: no limit) unless a tighter
// limit is set already. Programs the engine starts inherit it (the HTML-to-PDF program needs about
// 2 GiB). Skipped in builds with sanitizers: they reserve terabytes of address space for their
// shadow memory.
void LimitEngineAddressSpace();

} // namespace TealProxy
