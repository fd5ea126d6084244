// Installs the configuration and program log that the read-mode tests share with the engine side.
#include "proxy/tests/ProxyTestSupport.h"

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const bool registered = [] {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): googletest owns the environment
    ProxyTest::Environment::instance = new ProxyTest::Environment;
    ::testing::AddGlobalTestEnvironment(ProxyTest::Environment::instance);
    return true;
}();

} // namespace
