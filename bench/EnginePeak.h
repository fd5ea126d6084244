// The peak resident memory of the program's engine process over one step: the peak is reset
// before the step (/proc/<pid>/clear_refs) and read after it (VmHWM), so each step of a session
// gets its own figure.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>

namespace Bench {

class EnginePeak
{
public:
    // The first engine child of the program, found by its parent id; none when it has none yet.
    explicit EnginePeak(pid_t program)
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream status(entry.path() / "status");
            for (std::string line; std::getline(status, line);) {
                if (line.starts_with("PPid:") && std::stoi(line.substr(5)) == program) {
                    engine_ = entry.path();
                }
            }
            if (!engine_.empty()) {
                break;
            }
        }
    }

    // The peak from now on: the resident memory of this moment.
    void Reset() const
    {
        if (!engine_.empty()) {
            std::ofstream(engine_ / "clear_refs") << "5";
        }
    }
    // Kilobytes: the peak since the last Reset (or the engine's start); 0 without an engine.
    double Kb(const char* field = "VmHWM:") const
    {
        std::ifstream status(engine_ / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with(field)) {
                return std::stod(line.substr(std::string(field).size()));
            }
        }
        return 0;
    }

private:
    std::filesystem::path engine_;
};

} // namespace Bench
