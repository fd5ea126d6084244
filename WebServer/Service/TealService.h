// The program's service: its names and its main routine, which runs the service runner until a
// stop is requested.
#pragma once

#include "WebServer/Service/NTService.h"

namespace TealProxy::Service {

class CTealService : public CNTService
{
public:
    static constexpr const char* kServiceName = "TEALQuillset";
    static constexpr const char* kDisplayName = "TEAL Quillset";
    static constexpr const char* kDescription = "TEAL Quillset service";
    // The state and log folders the manager keeps for the service, by name (/var/lib/<name>,
    // /var/log/<name>).
    static constexpr const char* kStateFolderName = "tealproxy";
    static constexpr const char* kLogsFolderName = "tealproxy";

    CTealService();

    void ServiceMain(int argc, char** argv) override;
    void OnStop() override;
};

} // namespace TealProxy::Service
