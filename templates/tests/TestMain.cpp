// Installs the configuration and program log of the engine-side tests for this test program.
#include "proxy/tests/ProxyTestSupport.h"

namespace {

const bool registered = [] {
    ProxyTest::Environment::instance = new ProxyTest::Environment; // owned by googletest
    ::testing::AddGlobalTestEnvironment(ProxyTest::Environment::instance);
    return true;
}();

} // namespace
