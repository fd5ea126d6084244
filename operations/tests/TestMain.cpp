// Installs the configuration and program log that the operation tests use.
#include "proxy/tests/ProxyTestSupport.h"

namespace {

const bool registered = ProxyTest::InstallEnvironment();

} // namespace
