// What the operating system said about a failure: an errno value or a Win32-style code with its
// description, carried by an exception record next to the message.
#pragma once

#include <cstdint>
#include <string>

namespace TEAL {

struct ErrorSource
{
    std::string tag;  // "ERRNO", "WIN32", or empty when the record has no source
    int code = 0;     // errno value or Win32-style code; 0 without a source
    std::string text; // the system's description of the code
};

// {"ERRNO", code, strerror(code)}.
struct ErrnoErrorSource : ErrorSource
{
    explicit ErrnoErrorSource(int errorCode);
};

// ErrnoErrorSource of the current errno.
struct LastErrnoErrorSource : ErrnoErrorSource
{
    LastErrnoErrorSource();
};

// {"WIN32", code, Win32ErrorText(code)}. Codes such as HRESULTs are kept bit for bit.
struct Win32ErrorSource : ErrorSource
{
    explicit Win32ErrorSource(std::uint32_t errorCode);
};

// "WinError 0x%08lX : " + description when one is given (taken as it stands), else
// "WinError 0x%08lX" plus " (NAME)" for the few codes whose names are known.
std::string Win32ErrorText(std::uint32_t code, const std::string& description = {});

// The message of a record with a source: M + ": " + S, or whichever of the two is not empty.
std::string ComposeSourceMessage(const std::string& message, const std::string& sourceText);

} // namespace TEAL
