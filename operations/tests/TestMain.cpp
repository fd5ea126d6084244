// Installs the configuration and program log that every test of the editing operations uses.
#include "operations/OperationGroups.h"
#include "proxy/tests/ProxyTestSupport.h"

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): runs before main, where a failure ends the test program
const bool registered = [] {
    ProxyTest::InstallEnvironment();
    // Every context of these tests has the tree edits, as an engine process has.
    TealProxy::ProxyFunctions::AddOperationGroup(&TealProxy::Operations::RegisterTreeEditOperations);
    return true;
}();

} // namespace
