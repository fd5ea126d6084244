// Test support for the log, lock and error tests: a private temporary folder removed afterwards,
// and whole-file reads.
#pragma once

#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace logtest {

using TestFolder = TestSupport::ScratchFolder;

inline std::string ReadWhole(const std::string& path)
{
    return TestSupport::ReadFile(path);
}

inline std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline void WriteWhole(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace logtest
