// Scratch folders for tests and benchmarks: made below $TMPDIR (else /tmp), private to the user,
// and removed with everything in them when the owner ends.
#pragma once

#include <filesystem>
#include <string>

namespace TestSupport {

// The folder scratch folders are made in: $TMPDIR when it is set and not empty, else /tmp.
std::filesystem::path ScratchBase();

// Makes a new folder "<prefix>-XXXXXX" (mode 0700) in ScratchBase() and answers its path; the
// caller removes it. std::runtime_error when it cannot be made.
std::filesystem::path MakeScratchFolder(const std::string& prefix = "teal-test");

// A scratch folder owned by the object: made at construction, removed with its content at the end.
// Path() is resolved (no symbolic links), so it compares equal to the paths the program resolves.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& prefix = "teal-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of a name inside the folder.
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace TestSupport
