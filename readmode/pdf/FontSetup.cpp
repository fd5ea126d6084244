#include "readmode/pdf/FontSetup.h"

#include "platform/FdWrite.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace TealProxy::ReadMode {
namespace {

// Each script's family goes before the fallback list fontconfig sorts for the script's language;
// the requests for Roboto's missing signs of no one script (which carry no language) get the
// Arabic family and Symbola right after Roboto.
constexpr const char* kConfiguration = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <match target="pattern">
    <test name="lang" compare="contains"><string>ar</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Noto Sans Arabic</string></edit>
  </match>
  <match target="pattern">
    <test name="lang" compare="contains"><string>he</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Noto Sans Hebrew</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>Roboto</string></test>
    <edit name="family" mode="append" binding="strong"><string>Noto Sans Arabic</string><string>Symbola</string></edit>
  </match>
</fontconfig>
)";

} // namespace

void WriteFontConfiguration(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / kFontConfigurationFile;
    if (!Platform::WriteWholeFile(file.string(), kConfiguration, 0600)) {
        throw std::runtime_error("Unable to write " + file.string() + ": " + std::strerror(errno));
    }
}

} // namespace TealProxy::ReadMode
