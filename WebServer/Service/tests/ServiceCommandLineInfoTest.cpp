/*
 * Checks switch parsing by putting each argument list after a "prog" program name, running
 * ParseServiceSwitches on it and comparing the resulting fields with the expected ones.
 */
#include "WebServer/Service/ServiceCommandLineInfo.h"

#include <gtest/gtest.h>

using TealProxy::Service::CNTServiceCommandLineInfo;
using TealProxy::Service::ParseServiceSwitches;
using TealProxy::Service::ShellHelp;
using TealProxy::Service::ShellInstall;
using TealProxy::Service::ShellRemove;
using TealProxy::Service::ShellRunInConsole;
using TealProxy::Service::ShellRunService;
using TealProxy::Service::ShellStart;

namespace {

TEST(ServiceCommandLineInfoTest, ParsesVerbsAndValueSwitches)
{
    struct Case
    {
        std::vector<const char*> words;
        int shellCommand;
        bool silent;
        bool autoStart;
        int timeout;
        std::string serviceName;
        std::string displayName;
        std::string description;
    };
    // Fields a case does not set must keep their defaults: timeout 5000, no verb, both flags off,
    // empty names. "/P:secret" matches no switch and so changes nothing.
    const Case cases[] = {
        {{"/install"}, ShellInstall, false, false, 5000, "", "", ""},
        {{"-INSTALL", "/silent", "/auto"}, ShellInstall, true, true, 5000, "", "", ""},
        {{"/uninstall"}, ShellRemove, false, false, 5000, "", "", ""},
        {{"/remove", "/start"}, ShellStart, false, false, 5000, "", "", ""}, // the later verb wins
        {{"-console"}, ShellRunInConsole, false, false, 5000, "", "", ""},
        {{"/?"}, ShellHelp, false, false, 5000, "", "", ""},
        {{"install"}, ShellRunService, false, false, 5000, "", "", ""}, // not a switch
        {{"/t:250"}, ShellRunService, false, false, 250, "", "", ""},
        {{"/T:"}, ShellRunService, false, false, 5000, "", "", ""}, // too short to carry a value
        {{"/sn:MySvc", "/SDN:My Name", "/sd:Some text"},
         ShellRunService,
         false,
         false,
         5000,
         "MySvc",
         "My Name",
         "Some text"},
        {{"/P:secret"}, ShellRunService, false, false, 5000, "", "", ""},
    };
    for (const Case& c : cases) {
        // "prog" fills the program name slot, which the parser skips.
        std::vector<const char*> argv{"prog"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        CNTServiceCommandLineInfo info;
        ParseServiceSwitches(info, static_cast<int>(argv.size()), argv.data());
        // The first word names the case in failure messages.
        const std::string name = c.words.front();
        EXPECT_EQ(info.shellCommand, c.shellCommand) << name;
        EXPECT_EQ(info.silent, c.silent) << name;
        EXPECT_EQ(info.autoStart, c.autoStart) << name;
        EXPECT_EQ(info.timeout, c.timeout) << name;
        EXPECT_EQ(info.serviceName, c.serviceName) << name;
        EXPECT_EQ(info.displayName, c.displayName) << name;
        EXPECT_EQ(info.description, c.description) << name;
    }

    CNTServiceCommandLineInfo info;
    // The SCL value is one argument holding a double space, so it also checks that empty words are
    // not produced.
    const char* argv[] = {"prog", "/SCL:--service  -f x", "/U:svcuser"};
    ParseServiceSwitches(info, 3, argv);
    EXPECT_EQ(info.serviceCommandLine, (std::vector<std::string>{"--service", "-f", "x"}));
    EXPECT_EQ(info.userName, "svcuser");
}

} // namespace
