#include "WebServer/Common/Terminate.h"

#include "base/config/FolderSettings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace TealProxy {

void Terminate(const std::string& who)
{
    if (!who.empty()) {
        std::cout << who << ": ";
    }
    std::cout << "Terminate" << std::endl;

    const std::string folder = GetProcessTemporaryFolder();
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::cout.flush();
    std::cerr.flush();
    // Only the output streams: fflush(nullptr) also takes standard input's lock, which the console
    // thread holds while it waits for a line, so a stop by signal would never get past it.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

} // namespace TealProxy
