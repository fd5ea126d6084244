// The font choice of the HTML-to-PDF program. It draws each letter its first font family lacks from
// the fallback fonts fontconfig sorts for the letter's script, not from the stylesheet's other
// families: Arabic came from DejaVu Sans with the Urdu letters it lacks from Noto Kufi Arabic, so
// that the letters of one word did not join. A configuration of its own puts the stylesheet's
// family of each such script first.
#pragma once

#include <filesystem>

namespace TealProxy::ReadMode {

// The configuration's name inside a run's runtime folder; the environment of every run names it.
inline constexpr const char* kFontConfigurationFile = "fonts.conf";

// Writes the configuration into the folder (0600): the system's own, then Noto Sans Arabic first for
// every Arabic-script letter, Noto Sans Hebrew for Hebrew, and for the signs of no one script that
// Roboto lacks Noto Sans Arabic (the Arabic comma, semicolon) then Symbola (emoji and symbols, in one
// colour). Throws std::runtime_error when it cannot be written.
void WriteFontConfiguration(const std::filesystem::path& folder);

} // namespace TealProxy::ReadMode
