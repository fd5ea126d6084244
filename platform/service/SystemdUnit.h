// Unit files of the service manager (systemd): where they live, how a command line is quoted in
// "ExecStart=", the text of the service's unit, and creating and removing the file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Service {

// The folder systemd reads the administrator's units from.
inline constexpr const char* kDefaultUnitFolder = "/etc/systemd/system";
// Environment variable that moves the unit folder elsewhere (tests, staged installs).
inline constexpr const char* kUnitFolderVariable = "TEAL_SYSTEMD_UNIT_DIR";

// Where the manager makes a service's state and log folders (StateDirectory=, LogsDirectory=).
inline constexpr const char* kStateFoldersRoot = "/var/lib";
inline constexpr const char* kLogsFoldersRoot = "/var/log";

// $TEAL_SYSTEMD_UNIT_DIR when set and not empty, else the default folder.
std::filesystem::path UnitFolder();

// One command-line word in systemd's syntax. "%" and "$" are doubled everywhere (specifiers and
// variables are expanded inside quotes as well); a word that is empty or holds blanks, quotes,
// backslashes, ';' or control characters is put in double quotes with C-style escapes.
// `alwaysQuote` quotes a plain word too.
std::string QuoteExecArgument(std::string_view word, bool alwaysQuote = false);

struct UnitDescription
{
    std::string description;
    std::vector<std::string> command; // program path first; the path is always quoted
    std::filesystem::path workingDirectory;
    std::string user; // account to run as; empty: an unprivileged account the manager allocates
    // Folders below /var/lib and /var/log the manager creates for the service (owned by its
    // account) and names to it in $STATE_DIRECTORY and $LOGS_DIRECTORY; empty: none.
    std::string stateDirectory;
    std::string logsDirectory;
    bool startAutomatically = false; // wanted by the multi-user target once enabled
    // The open-file limit (soft and hard) the service asks for; 0: the manager's default.
    std::size_t openFiles = 0;
};

// The unit text: a simple service, started on demand only unless it asks to start automatically.
// std::invalid_argument when a folder cannot be written in a unit file.
std::string RenderServiceUnit(const UnitDescription& unit);

// A folder of unit files. Operations answer 0 or the errno of the failure.
class UnitFolderStore
{
public:
    explicit UnitFolderStore(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path UnitPath(std::string_view serviceName) const;
    // Whether systemd itself reads this folder (only then is the service manager asked anything).
    bool IsManagerFolder() const;

    // The folder exists and is a folder (and may be written, when asked).
    int CheckFolder(bool forWriting) const;
    // Creates "<name>.service" with the text; EEXIST when it is there already. A half-written file
    // is removed again.
    int Create(std::string_view serviceName, std::string_view text) const;
    // 0 when "<name>.service" exists, else the errno of looking it up.
    int Find(std::string_view serviceName) const;
    int Remove(std::string_view serviceName) const;

private:
    std::filesystem::path folder_;
};

} // namespace Platform::Service
