// The program's command line: the option table (dlib's parser), the fixed order in which the
// options fill the process settings, and the stop-after-help signal.
#pragma once

#include <dlib/cmd_line_parser.h>
#include <exception>
#include <stdexcept>

namespace TealProxy::CommandLine {

// Thrown after the help text has been printed.
class help_exit : public std::exception
{
public:
    const char* what() const noexcept override { return "help_exit"; }
};

// A start that cannot go on for a reason the operator can mend (a value an option does not take, a
// configuration or log file that cannot be used): logged as its text alone.
class StartRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Declares the options with their argument counts and help texts, then parses argc/argv.
// CmdLineOptions::cmd_line_parse_error for an unknown option or a missing argument.
class CmdLineOptions : public dlib::command_line_parser
{
public:
    CmdLineOptions(int argc, const char* const* argv);
};

} // namespace TealProxy::CommandLine

namespace TealProxy {

// Applies the command line to the process settings (see ProcessSettings.h) in a fixed order,
// changes to the "home" folder and creates the temporary folder. A front end that serves (console,
// server, service) loads its configuration here. 0: go on; 1: stop after an error, which is logged;
// 2: stop after the help text was printed.
int ProcessCommandLine(int argc, const char* const* argv);

// The option table of the latest processing (null before the first).
const CommandLine::CmdLineOptions* GetCommandLineOptions();

// The log line of an exception that ends a run: prefix, "in main(): ", the readable type name,
// "('", the text and "')".
void LogInMainException(const std::exception& error);

// The log line of an exception that ends a server's start: a listening socket that cannot be made
// names the address and port (and, for a port in use, the option that chooses another); anything
// else as LogInMainException.
void LogServerStartException(const std::exception& error);

} // namespace TealProxy
