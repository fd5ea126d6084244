// A folder only this user may enter (mode 0700), made with a fresh random name inside a parent
// folder and removed with everything in it when its owner goes.
#pragma once

#include <filesystem>
#include <string>

namespace Platform {

class PrivateFolder
{
public:
    // Creates "<parent>/<prefix>XXXXXX". Throws std::system_error when it cannot.
    PrivateFolder(const std::filesystem::path& parent, const std::string& prefix);
    // Removes the folder and its content, best effort: a failure is not reported.
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace Platform
