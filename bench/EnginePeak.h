// The peak resident memory of the program's engine process over one step: the peak is reset
// before the step (/proc/<pid>/clear_refs) and read after it (VmHWM), so each step of a session
// gets its own figure.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Bench {

class EnginePeak
{
public:
    // The program's engine child started last, found by its parent id; none when it has none yet.
    explicit EnginePeak(pid_t program)
    {
        unsigned long long latest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // After the name's closing parenthesis: state, parent id, then, as field 22 of the
            // line, the start time.
            std::istringstream fields(line.substr(line.rfind(')') + 1));
            std::string field;
            std::vector<std::string> words;
            while (fields >> field) {
                words.push_back(field);
            }
            if (words.size() > 19 && std::stoi(words[1]) == program && std::stoull(words[19]) >= latest) {
                latest = std::stoull(words[19]);
                engine_ = entry.path();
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
