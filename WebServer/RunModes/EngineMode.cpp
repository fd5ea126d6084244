// The engine run mode from the process's start to its end: the address-space limit, the inherited
// connection to the front end, and the command loop on it.
#include "WebServer/RunModes/EngineMode.h"

#include "WebServer/RunModes/EngineAddressLimit.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "base/log/ProgramLog.h"
#include "platform/StartedPrograms.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TealProxy {
namespace {

void LogFailure(const std::string& text, int code)
{
    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix("") + text + std::to_string(code));
}

} // namespace

void RunEngineMode()
{
    ProgramLog::SetRole("Engine");
    LimitEngineAddressSpace();
    runAsEngine(ProcessSettings::engineSocket, runEngineLoop);
    std::fflush(stdout);
    std::fflush(stderr);
    // Threads of the engine (help generation) may still run: no static destructors.
    ::_exit(-1);
}

void runAsEngine(int descriptor, const std::function<void(int socket)>& engineLoop)
{
    // The engine ends with the front end that started it, even in the middle of long work, and
    // takes the outside programs it runs along: they lead process groups of their own, and nothing
    // else would end them. A front end that ended before the request was made would never send the
    // signal: the parent is checked after it.
    Platform::EndWithStartedProgramsOnSignals();
    const pid_t parent = ::getppid();
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) {
        LogFailure("the front end that started this engine has ended, reason: ", ESRCH);
        return;
    }
    int type = 0;
    socklen_t typeLength = sizeof type;
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    // Anything but a socket fails the first question.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
        address.ss_family != AF_UNIX) {
        LogFailure("descriptor " + std::to_string(descriptor) +
                       " is not the front end's connection, reason: ",
                   EBADF);
        return;
    }
    const UniqueFd socket(descriptor);
    ::fcntl(socket.Get(), F_SETFD, FD_CLOEXEC);
    if (engineLoop) {
        engineLoop(socket.Get());
    }
}

} // namespace TealProxy
