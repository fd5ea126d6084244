// Whole-file reads for tests.
#include "tests/support/FileText.h"

#include <fstream>
#include <sstream>

namespace TestSupport {

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode returns the bytes unchanged; a file that cannot be opened inserts nothing,
    // giving an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SampleText(const std::string& name)
{
    return ReadFile(SourceFolder() / "formsengine" / "data" / "samples" / name);
}

std::filesystem::path SourceFolder()
{
    // Comes from the TEAL_SOURCE_DIR macro the build defines.
    return TEAL_SOURCE_DIR;
}

} // namespace TestSupport
