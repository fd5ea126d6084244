// The process's current directory, and a scope object that changes it and changes it back.
// The current directory is shared by every thread: only the user-template import and export use
// ScopedCurrentDirectory; all other code works with absolute paths.
#pragma once

#include <string>

// The current directory. Throws TEAL::Exception "Failed to get current directory" with the ERRNO source.
std::string GetWorkingDirectory();

// Changes the current directory. Throws TEAL::Exception
// "Failed to set current directory to '<dir>'" with the ERRNO source.
void SetWorkingDirectory(const std::string& directory);

class ScopedCurrentDirectory
{
public:
    // Remembers the current directory; changes to newDirectory when it is not empty.
    explicit ScopedCurrentDirectory(const std::string& newDirectory);
    // Changes back to the remembered directory; a failure is written to the system log.
    ~ScopedCurrentDirectory();

    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    std::string previous_;
};
