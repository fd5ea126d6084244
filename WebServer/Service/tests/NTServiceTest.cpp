/*
 * Exercises the service base class through two small subclasses: RecordingService notes which
 * handler each control reaches, and WaitingService runs a main routine that waits for its stop
 * handler and then throws the termination exception. The tests cover control dispatch and handler
 * results, the status rules per state, the error message modes, a foreground run ended by SIGTERM,
 * and install and uninstall of a unit file. ServiceAdminTest points the unit folder at a fresh
 * scratch folder for each test and deletes it afterwards.
 */
#include "WebServer/Service/NTService.h"

#include "WebServer/Service/ServiceStrings.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using TealProxy::Service::CNTService;
using TealProxy::Service::CNTServiceCommandLineInfo;
using TealProxy::Service::CNTServiceTerminateException;
using TealProxy::Service::ControlContinue;
using TealProxy::Service::ControlDeviceEvent;
using TealProxy::Service::ControlInterrogate;
using TealProxy::Service::ControlNetBindAdd;
using TealProxy::Service::ControlNetBindDisable;
using TealProxy::Service::ControlParamChange;
using TealProxy::Service::ControlPause;
using TealProxy::Service::ControlPowerEvent;
using TealProxy::Service::ControlShutdown;
using TealProxy::Service::ControlStop;
using TealProxy::Service::kCallNotImplemented;
using TealProxy::Service::ServiceStatus;
using TealProxy::Service::ShellInstall;
using TealProxy::Service::StateRunning;
using TealProxy::Service::StateStartPending;
using TealProxy::Service::StateStopped;

namespace {

// Records which handler a control reached.
class RecordingService : public CNTService
{
public:
    RecordingService() : CNTService("TestSvc", "Test Service", ControlStop, "test service")
    {
        useEventLog = false;
    }

    void OnStop() override { calls += "stop "; }
    void OnPause() override { calls += "pause "; }
    void OnContinue() override { calls += "continue "; }
    void OnShutdown() override { calls += "shutdown "; }
    void OnParamChange() override { calls += "param "; }
    void OnNetBindAdd() override { calls += "bindadd "; }
    void OnNetBindDisable() override { calls += "binddisable "; }
    // Answers the event type plus 1, so the test can see that the handler's value became
    // HandleControl's result: type 5 gives 6.
    int OnDeviceEvent(int type, void*) override
    {
        calls += "device ";
        return type + 1;
    }
    // Adds 2, not 1, so its result differs from the device handler's: type 5 gives 7.
    int OnPowerEvent(int type, void*) override
    {
        calls += "power ";
        return type + 2;
    }
    // The control number is written into the record, so control 200 leaves "custom200 ".
    void OnCustomControl(int control) override { calls += "custom" + std::to_string(control) + " "; }

    std::string calls;
};

TEST(NTServiceTest, DispatchesControlsToTheirHandlers)
{
    RecordingService service;
    // The test expects a newly constructed service to be the object Instance() answers.
    EXPECT_EQ(CNTService::Instance(), &service);
    struct Case
    {
        int control;
        int eventType;
        int result;
        const char* calls;
    };
    // Each case gives a control, its event type, the expected HandleControl result and the
    // expected handler record. Interrogate reaches no handler but answers 0, while control 0
    // answers kCallNotImplemented.
    const Case cases[] = {
        {0, 0, kCallNotImplemented, ""}, // the ignored control reaches no handler
        {ControlStop, 0, 0, "stop "},
        {ControlPause, 0, 0, "pause "},
        {ControlContinue, 0, 0, "continue "},
        {ControlInterrogate, 0, 0, ""},
        {ControlShutdown, 0, 0, "shutdown "},
        {ControlParamChange, 0, 0, "param "},
        {ControlNetBindAdd, 0, 0, "bindadd "},
        {ControlNetBindDisable, 0, 0, "binddisable "},
        {ControlDeviceEvent, 5, 6, "device "},
        {ControlPowerEvent, 5, 7, "power "},
        {200, 0, 0, "custom200 "},
    };
    for (const Case& c : cases) {
        // Cleared every round, so the record holds only this control's handlers.
        service.calls.clear();
        EXPECT_EQ(service.HandleControl(c.control, c.eventType, nullptr), c.result) << c.control;
        EXPECT_EQ(service.calls, c.calls) << c.control;
    }
}

TEST(NTServiceTest, StatusReportsFollowTheStateRules)
{
    RecordingService service;
    // The last two arguments are the exit codes. While the start is pending, the test expects
    // win32ExitCode to read 0 even though 7 is given.
    service.ReportStatusFull(StateStartPending, 1, 200, -1, 7, 8);
    ServiceStatus status = service.CurrentStatus();
    EXPECT_EQ(status.state, StateStartPending);
    EXPECT_EQ(status.checkPoint, 1);
    EXPECT_EQ(status.waitHint, 200);
    EXPECT_EQ(status.controlsAccepted, 0); // nothing is accepted while a change is pending
    EXPECT_EQ(status.win32ExitCode, 0);

    // Passing -1 for the check point and wait hint keeps the stored 1 and 200.
    service.ReportStatusFull(StateStartPending, -1, -1, -1, 0, 0);
    EXPECT_EQ(service.CurrentStatus().checkPoint, 1); // -1 keeps the stored values
    EXPECT_EQ(service.CurrentStatus().waitHint, 200);

    // On reaching running, the check point is expected to reset to 0 although 5 is passed. The
    // accepted controls are expected to become the ControlStop given to the constructor.
    service.ReportState(StateRunning, 5, 5, -1);
    status = service.CurrentStatus();
    EXPECT_EQ(status.checkPoint, 0);
    EXPECT_EQ(status.controlsAccepted, ControlStop);

    // Once stopped, both exit codes are expected to be kept, with the check point at 0 and no
    // controls accepted.
    service.ReportStatusFull(StateStopped, 3, 3, 0, 1066, 42);
    status = service.CurrentStatus();
    EXPECT_EQ(status.checkPoint, 0);
    EXPECT_EQ(status.win32ExitCode, 1066);
    EXPECT_EQ(status.serviceExitCode, 42);
    EXPECT_EQ(status.controlsAccepted, 0);
}

TEST(NTServiceTest, FormatsFailuresInEveryMessageMode)
{
    RecordingService service;
    // The expected strings write EEXIST as 17, its value on Linux.
    const std::string text = std::generic_category().message(EEXIST);
    struct Case
    {
        int mode;
        bool eventForm;
        std::string message;
    };
    // Mode 0 gives the code only, 1 the code and text, 2 the text only. Modes 3, 4 and 5 give the
    // full message with, respectively, the code, the code and text, or the text. The unit file
    // place (%2) is empty, hence the double space.
    const Case cases[] = {
        {4, false, "Cannot install the service: the unit file  cannot be created (17, " + text + ")"},
        {0, false, "17"},
        {1, false, "17, " + text},
        {2, false, text},
        {3, false, "Cannot install the service: the unit file  cannot be created (17)"},
        {5, false, "Cannot install the service: the unit file  cannot be created (" + text + ")"},
        {1, true, "17, " + text},
        {0, true, "17"},
        {2, true, text},
    };
    for (const Case& c : cases) {
        (c.eventForm ? service.eventMessageMode : service.errorMessageMode) = c.mode;
        EXPECT_EQ(service.FormatServiceError(ServiceStrings::InstallCreateService, EEXIST, c.eventForm),
                  c.message)
            << c.mode;
    }
}

// A service whose main routine waits for its stop handler.
class WaitingService : public CNTService
{
public:
    WaitingService() : CNTService("TestSvc", "Test Service", ControlStop, "") { useEventLog = false; }
    // Reports running before raising running, so the signaller only fires once the routine waits.
    // The exception's second value is expected to become serviceExitCode 3.
    void ServiceMain(int argc, char** argv) override
    {
        ReportState(StateRunning, 0, 0, -1);
        running = true;
        while (!stopped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        throw CNTServiceTerminateException{0, 3};
    }
    void OnStop() override { stopped = true; }

    std::atomic<bool> running{false};
    std::atomic<bool> stopped{false};
};

TEST(NTServiceTest, RunsInTheForegroundUntilATerminationSignal)
{
    WaitingService service;
    // Waits for the main routine before sending SIGTERM to this process. The test expects that
    // signal to reach OnStop.
    std::thread signaller([&] {
        while (!service.running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(::getpid(), SIGTERM);
    });
    CNTServiceCommandLineInfo info;
    // With the default record (ShellRunService), the test expects a foreground run that returns 0
    // and ends in the stopped state.
    EXPECT_EQ(service.RunServiceCommand(info), 0);
    signaller.join();
    EXPECT_TRUE(service.stopped);
    EXPECT_EQ(service.CurrentStatus().state, StateStopped);
    EXPECT_EQ(service.CurrentStatus().serviceExitCode, 3);
}

class ServiceAdminTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = TestSupport::MakeScratchFolder("svcadmin");
        service_.SetUnitFolder(folder_);
        // Makes the serviceCommandLine words go into ExecStart.
        service_.appendServiceCommandLine = true;
        service_.consoleMessages = true;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The unit file is named after the service name given to the constructor.
    std::string Unit() const { return TestSupport::ReadFile(folder_ / "TestSvc.service"); }

    RecordingService service_;
    std::filesystem::path folder_;
};

TEST_F(ServiceAdminTest, InstallsOnceAndRemoves)
{
    CNTServiceCommandLineInfo info;
    info.shellCommand = ShellInstall;
    // "/a b" holds a space, so the test expects it quoted in ExecStart, like the binary path,
    // while the other words stay bare.
    info.serviceCommandLine = {"--service", "-f", "/a b"};
    EXPECT_EQ(service_.RunServiceCommand(info), 0);
    const std::string unit = Unit();
    EXPECT_NE(unit.find("\nExecStart=\"" + service_.BinaryPath().front() + "\" --service -f \"/a b\"\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("\nWorkingDirectory=" + std::filesystem::current_path().string() + "\n"),
              std::string::npos);
    EXPECT_NE(unit.find("Description=test service\n"), std::string::npos);

    std::string message;
    int error = 0;
    // The second install must fail with EEXIST. The expected text is the mode 4 message followed
    // by a hint.
    EXPECT_FALSE(service_.Install(message, error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(message, "Cannot install the service: the unit file " + (folder_ / "TestSvc.service").string() +
                           " cannot be created (17, File exists): the service is installed already;"
                           " tealproxy --uninstall removes it");

    // The first removal succeeds. The second must fail with ENOENT because the unit file is gone.
    EXPECT_TRUE(service_.Uninstall(message, error, 5000));
    EXPECT_EQ(message, "Removed the systemd unit " + (folder_ / "TestSvc.service").string());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "TestSvc.service"));
    EXPECT_FALSE(service_.Uninstall(message, error, 5000));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(message, "Cannot remove the service: the unit file " + (folder_ / "TestSvc.service").string() +
                           " cannot be found (2, No such file or directory)");
}

TEST_F(ServiceAdminTest, AMissingUnitFolderFailsAtTheManagerStep)
{
    // With the unit folder absent, both install and removal are expected to fail at the folder
    // step with ENOENT (2).
    service_.SetUnitFolder(folder_ / "missing");
    std::string message;
    int error = 0;
    EXPECT_FALSE(service_.Install(message, error));
    EXPECT_EQ(message, "Cannot install the service: the unit folder " + (folder_ / "missing").string() +
                           " cannot be written (2, No such file or directory)");
    EXPECT_FALSE(service_.Uninstall(message, error, 5000));
    EXPECT_EQ(message, "Cannot remove the service: the unit folder " + (folder_ / "missing").string() +
                           " cannot be read (2, No such file or directory)");
}

} // namespace
