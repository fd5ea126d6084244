// Reading whole files in tests and benchmarks: any file's bytes and the shipped sample messages.
#pragma once

#include <filesystem>
#include <string>

namespace TestSupport {

// The whole file's bytes; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The shipped sample message of that name (formsengine/data/samples of the source tree).
std::string SampleText(const std::string& name);

// The root folder of the source tree the tests were built from.
std::filesystem::path SourceFolder();

} // namespace TestSupport
