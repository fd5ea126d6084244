// Installs the configuration and program log that every test of the engine side uses.
#include "proxy/tests/ProxyTestSupport.h"

namespace {

const bool registered = ProxyTest::RegisterEnvironment();

} // namespace
