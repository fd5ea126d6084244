// The process-wide limits under which user stylesheets run. A stylesheet may read local files
// (its includes, imports and document() of a neighbouring file) but may not write files, create
// folders or reach the network, and no XML parser of the process loads anything but a local file.
#pragma once

namespace TealProxy::ProxyFunctions::CustomView {

// Installs the limits on the first call (libxslt's default security preferences and libxml2's
// external-entity loader); later calls do nothing.
void InstallXslSafety();

// How many network loads the entity loader has refused since the process began: a caller that
// compares the count before and after a parse learns whether that parse asked for the network.
unsigned RefusedNetworkLoads();

} // namespace TealProxy::ProxyFunctions::CustomView
