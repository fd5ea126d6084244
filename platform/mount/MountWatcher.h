// A thread that waits for changes of the process's mount table and hands each new table text to a
// callback. The kernel flags a change on /proc/self/mountinfo with POLLPRI/POLLERR.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace Platform::Mount {

class MountWatcher
{
public:
    using Callback = std::function<void(const std::string& mountInfoText)>;

    // Starts watching; std::system_error when the table or the wake-up descriptor cannot be opened.
    explicit MountWatcher(Callback onChange);
    // Wakes the thread and waits for it.
    ~MountWatcher();

    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

private:
    void Run();

    Callback onChange_;
    int tableFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
};

} // namespace Platform::Mount
