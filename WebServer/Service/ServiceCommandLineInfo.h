// The command record handed to the service framework: which service command to run and the
// values that modify it, plus the parser of "/install"-style switches that fills it.
#pragma once

#include <string>
#include <vector>

namespace TealProxy::Service {

enum ServiceShellCommand : int
{
    ShellRunService = 0,
    ShellStart = 1,
    ShellPause = 2,
    ShellContinue = 3,
    ShellStop = 4,
    ShellInstall = 5,
    ShellRemove = 6,
    ShellRunInConsole = 7,
    ShellHelp = 8
};

class CNTServiceCommandLineInfo
{
public:
    virtual ~CNTServiceCommandLineInfo() = default;

    // One process argument; `isSwitch` when it began with '-' or '/' (already removed). Verbs and
    // "T:", "SCL:", "SD:", "SN:", "SDN:", "U:" values are taken, case ignored; anything else is
    // ignored. A password switch is not accepted: it would stand in the process list.
    virtual void ParseServiceSwitch(const std::string& word, bool isSwitch, bool isLast);

    int shellCommand = ShellRunService;
    int timeout = 5000; // ms
    bool silent = false;
    // Words appended to the installed command line.
    std::vector<std::string> serviceCommandLine;
    std::string serviceName;
    std::string displayName;
    std::string description;
    std::string userName;
    bool autoStart = false;
};

// Hands every argument after the program name to ParseServiceSwitch.
void ParseServiceSwitches(CNTServiceCommandLineInfo& info, int argc, const char* const* argv);

} // namespace TealProxy::Service
