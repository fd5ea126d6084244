// The program log shared by the front end and all engine processes: prefixed lines appended
// under a cross-process lock, rotated into L.1..L.N; plus the performance log of API durations.
//
// Debug levels tested by callers: 1 session life events, 2 call traces, 3 and above also the
// arguments and answers of API calls, i.e. message content. Level 3 is opt-in (command line)
// and should only be used where the log is as protected as the messages themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ProgramLog {

constexpr const char* kVersion = "5.7.1.0";
constexpr int kBuild = 62;
constexpr std::uint32_t kDefaultMaxSize = 5000000;
constexpr int kDefaultFileCount = 5;

// Settings; written at start-up before other threads write, read afterwards.
// Log file name: "-" switches the log off, "" writes to standard error, else a path (relative
// names are resolved against the current folder at the first write, then fixed).
void SetLogFile(const std::string& name, int fileCount, std::uint32_t maxSize);
std::string LogFileName();

void SetRole(const std::string& role); // "Server" (default) or "Engine"
std::string Role();

void SetDebugLevel(int level);
int DebugLevel();

// Performance log: off by default; file name "performance.log" unless set.
void SetPerformanceLog(bool enabled, const std::string& fileName = "performance.log");

// The files the logs write, absolute: the program log when it goes to a file, and the performance
// log when it is on. The program log's lock and rotated copies are its name plus a suffix
// ("<file>.lock", "<file>.1", ...). The program keeps all of them from its browsers.
std::vector<std::string> LogFilePaths();

// "<UTC ISO time[.ffffff]> 5.7.1.0-62 <role>(<pid>[-<context>]): ". The fraction appears only
// when it is not zero.
std::string MakeLogPrefix(const std::string& context = {});

// The prefix's time stamp: "2016-03-01T09:15:02.125000", or "2016-03-01T09:15:02" for a zero
// fraction.
std::string FormatLogTime(std::chrono::system_clock::time_point time);

// Appends line + "\n". Takes "<name>.lock" for at most 1 s (else the line is dropped), rotates
// first when the file is larger than the maximum. Never throws: a failure drops the line and
// is reported once to standard error.
void WriteLogLine(const std::string& line);

// WriteLogLine(MakeLogPrefix("") + text).
void Log(const std::string& text);

// Appends line + "\n" to the performance log when it is enabled (same lock rule, no rotation,
// no prefix). Never throws.
void WritePerformanceLog(const std::string& line);

} // namespace ProgramLog
