// Process-wide settings filled from the command line before any thread starts, then only read.
// Every front-end unit and the engine start read them; nothing writes them once runners have begun.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace TealProxy {

// Which runner main() hands the process to.
enum class RunMode
{
    Engine = 0,
    Console = 1,
    Service = 2,
    Install = 3,
    Uninstall = 4
};

namespace ProcessSettings {

extern RunMode runMode;            // Console until an option says otherwise
extern int serverOptionGiven;      // 1 when "--server" was on the command line
extern bool serverMode;            // no console command loop, no session for a bare "/zul"
extern bool listenGlobally;        // bind all interfaces instead of listenAddress
extern int listenPort;             // 0 = system assigned
extern int debugLevel;             // 0 none, 1 some, 2 most, 3 arguments and answers
extern int engineSocket;           // descriptor of an engine process's connection to its front end
extern int standalonePort;         // > 0 switches on the launcher link
extern bool performanceLogEnabled; // "-e" given
extern std::string performanceLogFile;
extern std::string startPage;
extern std::string listenAddress;
extern bool limitedFileAccess; // handed to every engine; cleared for a plain console front end
extern bool cliEnabled;        // console command loop on/off
// The home folder is the server's default one (DefaultHome.h), not the working folder "--home" made.
extern bool homeFolderIsDefault;
// <system temporary folder>/TealProxy/<uuid>; named at start-up, created by the command-line processing.
extern std::filesystem::path temporaryFolder;

} // namespace ProcessSettings

// Prefix of the session cookie's name.
inline constexpr const char* sessionCookiePrefix = "SessionMagic";

RunMode GetRunMode();
void SetRunMode(RunMode mode);
bool IsServerOptionGiven();
void SetServerOptionGiven(int given);

} // namespace TealProxy
