// Installs the configuration and program log that every test of the editing operations uses.
#include "operations/OperationGroups.h"
#include "proxy/tests/ProxyTestSupport.h"

namespace {

const bool registered = [] {
    ProxyTest::Environment::instance = new ProxyTest::Environment; // owned by googletest
    ::testing::AddGlobalTestEnvironment(ProxyTest::Environment::instance);
    // Every context of these tests has the tree edits, as an engine process has.
    TealProxy::ProxyFunctions::AddOperationGroup(&TealProxy::Operations::RegisterTreeEditOperations);
    return true;
}();

} // namespace
