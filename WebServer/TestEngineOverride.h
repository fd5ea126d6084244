// The end-to-end tests run the real program against a small stand-in engine: the environment
// variable TEAL_TEST_ENGINE may name another engine program for the sessions of this process.
#pragma once

namespace TealProxy::HttpServer {

// The name of the environment variable.
inline constexpr const char* kTestEngineVariable = "TEAL_TEST_ENGINE";

// When TEAL_TEST_ENGINE holds the absolute path of an executable regular file, every session of
// this process starts that program (with the usual engine command line) instead of this program
// in engine mode; the choice is logged. Any other value is logged and ignored. Call it before the
// first session exists.
void UseTestEngineFromEnvironment();

} // namespace TealProxy::HttpServer
