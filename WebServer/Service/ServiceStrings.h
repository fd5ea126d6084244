// The message texts of the service framework, numbered as in the program's string table, and the
// filling of their %1/%2 places.
#pragma once

#include <string>

namespace ServiceStrings {

enum : int
{
    InstallOpenManager = 1,
    InstallLockManager = 2,
    InstallCreateService = 3,
    InstallEventSource = 4,
    UninstallOpenManager = 5,
    UninstallOpenService = 6,
    UninstallWaitForStop = 7,
    UninstallDeleteService = 8,
    UninstallEventSource = 9,
    StartFailed = 10,
    StopFailed = 11,
    ContinueFailed = 12,
    PauseFailed = 13,
    StartFailedToo = 14,
    CodeAndText = 15,
    UninstallStopService = 16,
    StatusOpenManager = 17,
    StatusOpenService = 18,
    StatusStart = 19,
    StatusContinue = 20,
    StatusPause = 21,
    StatusStop = 22,
    StatusWait = 23,
    StatusQuery = 24
};

// The text of a string id; empty for an id outside 1..24.
std::string Text(int id);

// The text with "%1" and "%2" replaced (in one pass, so inserted text is never re-read).
std::string Format(int id, const std::string& insert1, const std::string& insert2 = {});

} // namespace ServiceStrings
