// Error sources: errno and Win32-style codes with their texts.
#include "base/errors/ErrorSource.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace TEAL {

namespace {

struct NamedCode
{
    std::uint32_t code;
    const char* name;
};

// Codes the system reports without a description of its own.
constexpr std::array<NamedCode, 3> kNamedCodes = {{
    {0x800B0001U, "TRUST_E_PROVIDER_UNKNOWN"},
    {0x80010105U, "RPC_E_SERVERFAULT"},
    {0x80004001U, "E_NOTIMPL"},
}};

std::string ErrnoText(int code)
{
    std::array<char, 256> buffer{};
    // The GNU strerror_r returns the text, which may or may not live in the buffer.
    return ::strerror_r(code, buffer.data(), buffer.size());
}

} // namespace

ErrnoErrorSource::ErrnoErrorSource(int errorCode)
{
    tag = "ERRNO";
    code = errorCode;
    text = ErrnoText(errorCode);
}

LastErrnoErrorSource::LastErrnoErrorSource() : ErrnoErrorSource(errno) {}

Win32ErrorSource::Win32ErrorSource(std::uint32_t errorCode)
{
    tag = "WIN32";
    code = static_cast<int>(errorCode);
    text = Win32ErrorText(errorCode);
}

std::string Win32ErrorText(std::uint32_t code, const std::string& description)
{
    std::array<char, 32> head{};
    if (!description.empty()) {
        std::snprintf(head.data(), head.size(), "WinError 0x%08lX : ", static_cast<unsigned long>(code));
        return head.data() + description;
    }
    std::snprintf(head.data(), head.size(), "WinError 0x%08lX", static_cast<unsigned long>(code));
    std::string text = head.data();
    for (const NamedCode& named : kNamedCodes) {
        if (named.code == code) {
            text += std::string(" (") + named.name + ")";
        }
    }
    return text;
}

std::string ComposeSourceMessage(const std::string& message, const std::string& sourceText)
{
    if (sourceText.empty()) {
        return message;
    }
    if (message.empty()) {
        return sourceText;
    }
    return message + ": " + sourceText;
}

} // namespace TEAL
