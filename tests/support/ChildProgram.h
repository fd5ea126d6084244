// A program started by a test or benchmark: in a working folder of its choice, with its own
// environment, standard input and output as pipes; ended with SIGKILL at the end if it still runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

class ChildProgram
{
public:
    struct Start
    {
        std::filesystem::path program;
        std::vector<std::string> words;       // the arguments after the program name
        std::filesystem::path folder;         // the working folder
        std::vector<std::string> leftOut;     // "NAME=" starts of the caller's environment left out
        std::vector<std::string> environment; // "NAME=value" entries added
        bool errorsToOutput = false;          // standard error goes to the standard output pipe too
        // The program's open-file limits, "soft:hard" ("soft:" keeps the hard one), set before it
        // runs (by prlimit, which then becomes the program); empty: the caller's.
        std::string openFiles;
    };

    // std::runtime_error when the program cannot be started.
    explicit ChildProgram(const Start& start);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t Pid() const { return pid_; }
    // Reads standard output until its first line (the start URL) and answers the port in it;
    // std::runtime_error when no line comes within the limit.
    std::uint16_t WaitForUrlPort(std::chrono::milliseconds limit = std::chrono::seconds(60));
    const std::string& FirstLine() const { return firstLine_; }
    // Reads output until it holds text; false when the program ends or the time passes first.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Writes a line to standard input.
    void Send(const std::string& line);
    // Closes standard input: the program reads its end.
    void CloseInput();
    // Sends a signal.
    void Signal(int signalNumber);
    // Waits for the end; the exit code (128 + the signal number after a signal), nothing after the
    // time-out.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    // Everything written to standard output (after WaitForExit).
    const std::string& Output() const { return output_; }

private:
    // One read of standard output when something comes within the time; false at the end or time-out.
    bool ReadOutput(int timeoutMs);

    pid_t pid_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    bool ended_ = false;
    std::string firstLine_;
    std::string output_;
};

} // namespace TestSupport
