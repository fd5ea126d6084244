// Installs the configuration and program log that the engine-side tests use.
#include "proxy/tests/ProxyTestSupport.h"

namespace {

const bool registered = [] {
    ProxyTest::Environment::instance = new ProxyTest::Environment; // owned by googletest
    ::testing::AddGlobalTestEnvironment(ProxyTest::Environment::instance);
    return true;
}();

} // namespace
