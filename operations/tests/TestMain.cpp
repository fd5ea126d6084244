// Installs the configuration and program log that the operation tests use.
#include "proxy/tests/ProxyTestSupport.h"

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): runs before main, where a failure ends the test program
const bool registered = ProxyTest::InstallEnvironment();

} // namespace
