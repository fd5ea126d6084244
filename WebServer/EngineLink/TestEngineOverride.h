// The end-to-end tests run the real program against a small stand-in engine: the environment
// variable TEAL_TEST_ENGINE may name another engine program for the sessions of this process, and
// TEAL_TEST_AUTORECOVER_SECONDS may shorten the auto-recover interval to seconds.
#pragma once

#include <cstdint>
#include <optional>

namespace TealProxy::HttpServer {

// The name of the environment variable.
inline constexpr const char* kTestEngineVariable = "TEAL_TEST_ENGINE";

// When TEAL_TEST_ENGINE holds the absolute path of an executable regular file, every session of
// this process starts that program (with the usual engine command line) instead of this program
// in engine mode; the choice is logged. Any other value is logged and ignored. Call it before the
// first session exists.
void UseTestEngineFromEnvironment();

// The name of the variable that shortens the auto-recover interval.
inline constexpr const char* kTestAutoRecoverVariable = "TEAL_TEST_AUTORECOVER_SECONDS";

// The auto-recover interval in microseconds when TEAL_TEST_AUTORECOVER_SECONDS holds a whole number
// of seconds from 1 to 3600 (a test need not wait out the setting's minutes); nothing otherwise. The
// variable is read and its use logged once per process.
std::optional<std::int64_t> TestAutoRecoverInterval();

} // namespace TealProxy::HttpServer
