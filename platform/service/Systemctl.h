// The few requests made of the running service manager through its command-line client. Without
// the client or without a running manager every request fails quietly and a service counts as
// not running.
#pragma once

#include <string>
#include <vector>

namespace Platform::Service::Systemctl {

// Runs "systemctl <arguments>" (no shell, output discarded) and answers its exit status, or -1
// when it could not be started or did not end normally.
int Run(const std::vector<std::string>& arguments);

// "is-active": true only when the manager says the unit is active (or activating, reloading,
// deactivating: anything but stopped).
bool IsRunning(const std::string& serviceName);

// Asks the manager to stop the unit without waiting for it; 0 or the client's exit status.
int RequestStop(const std::string& serviceName);

// Makes the manager read its unit folders again; failures are ignored.
void Reload();

} // namespace Platform::Service::Systemctl
