// Installs the configuration and program log that every test of the engine side uses.
#include "proxy/tests/ProxyTestSupport.h"

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): runs before main, where a failure ends the test program
const bool registered = ProxyTest::InstallEnvironment();

} // namespace
