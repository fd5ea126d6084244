// Storage of the process-wide settings and the name of the per-process temporary folder.
#include "WebServer/RunModes/ProcessSettings.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <system_error>

namespace TealProxy {
namespace {

// $TMPDIR (when it names a folder) or /tmp, then "TealProxy/<uuid>". Never throws: it runs during
// static initialisation, where an exception would end the process without a word.
std::filesystem::path DefaultTemporaryFolder()
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty()) {
        base = "/tmp";
    }
    boost::uuids::random_generator generator;
    return base / "TealProxy" / boost::uuids::to_string(generator());
}

} // namespace

namespace ProcessSettings {

// Plain globals by design; their initialisers only allocate.
// NOLINTBEGIN(cert-err58-cpp)
RunMode runMode = RunMode::Console;
int serverOptionGiven = 0;
bool serverMode = false;
bool listenGlobally = false;
int listenPort = 0;
int debugLevel = 0;
int engineSocket = -1;
int standalonePort = 0;
bool performanceLogEnabled = false;
std::string performanceLogFile = "performance.log";
std::string startPage = "forms.html";
std::string listenAddress = "127.0.0.1";
bool limitedFileAccess = true;
bool cliEnabled = true;
bool homeFolderIsDefault = false;
std::filesystem::path temporaryFolder = DefaultTemporaryFolder();
// NOLINTEND(cert-err58-cpp)

} // namespace ProcessSettings

RunMode GetRunMode()
{
    return ProcessSettings::runMode;
}

void SetRunMode(RunMode mode)
{
    ProcessSettings::runMode = mode;
}

bool IsServerOptionGiven()
{
    return ProcessSettings::serverOptionGiven != 0;
}

void SetServerOptionGiven(int given)
{
    ProcessSettings::serverOptionGiven = given;
}

} // namespace TealProxy
