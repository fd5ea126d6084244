// Random texts from the kernel's random source: session keys, the names of uploads being received
// and message keys.
#pragma once

#include <string>

namespace TealProxy {

// The 62 characters of session keys.
inline constexpr char KeyAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Replaces every character of text with a character of KeyAlphabet drawn from the kernel's random
// source (getrandom), each uniformly distributed; the caller sets the length (16 '.' for a session
// key). Throws std::system_error when the random source fails.
void RandomString(std::string& text);

// A new random UUID in its canonical 36-character form with lower-case hexadecimal digits.
std::string NewGuidString();

} // namespace TealProxy
