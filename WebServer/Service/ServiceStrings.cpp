// The framework's string table.
#include "WebServer/Service/ServiceStrings.h"

#include <array>

namespace ServiceStrings {
namespace {

constexpr std::array<const char*, 24> kTexts{
    "CTealService::Install, Failed call to open SCM, Error:%1",
    "CTealService::Install, Failed call to lock SCM, Error:%1",
    "CTealService::Install, Failed call to CreateService, Error:%1",
    "CTealService::Install, Failed call to install service as an event log source, Error:%1",
    "CTealService::Uninstall, Failed call to open SCM, Error:%1",
    "CTealService::Uninstall, Failed call to OpenService, Error:%1",
    "CTealService::Uninstall, Failed call to WaitForStop, Error:%1",
    "CTealService::Uninstall, Failed call to DeleteService, Error:%1",
    "CTealService::Uninstall, Failed call to remove service as an event log source, Error:%1",
    "Failed to start the service, Error:%1",
    "Failed to stop the service, Error:%1",
    "Failed to continue the service, Error:%1",
    "Failed to pause the service, Error:%1",
    "Failed to start the service, Error:%1",
    "%1, %2",
    "CTealService::Uninstall, Failed to stop service, Error:%1",
    "CTealService::SetServiceToStatus, Failed call to open SCM, Error:%1",
    "CTealService::SetServiceToStatus, Failed call to OpenService, Error:%1",
    "CTealService::SetServiceToStatus, Failed to start the service, Error:%1",
    "CTealService::SetServiceToStatus, Failed to continue the service, Error:%1",
    "CTealService::SetServiceToStatus, Failed to pause the service, Error:%1",
    "CTealService::SetServiceToStatus, Failed to stop the service, Error:%1",
    "CTealService::SetServiceToStatus, Failed to wait for the service to change state, Error:%1",
    "CTealService::SetServiceToStatus, Failed to check the service status, Error:%1",
};

} // namespace

std::string Text(int id)
{
    if (id < 1 || id > static_cast<int>(kTexts.size())) {
        return {};
    }
    return kTexts[static_cast<std::size_t>(id - 1)];
}

std::string Format(int id, const std::string& insert1, const std::string& insert2)
{
    const std::string pattern = Text(id);
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? insert1 : insert2;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace ServiceStrings
