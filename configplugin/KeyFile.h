// One configuration file on disk: cached reading that notices changes made by other processes,
// and locked read-change-replace updates so that concurrent writers keep each other's keys.
#pragma once

#include "configplugin/KeyTree.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace TealConfig {

// Enough of stat() to tell whether a file was replaced or changed since it was read.
struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path);

// Raised for file-system failures; the text names the file and the system's reason.
struct FileError
{
    std::string text;
};

class KeyFile
{
public:
    // Told once each time the file is found changed into a text that cannot be read (its fault).
    using Notice = std::function<void(const std::string&)>;

    // path: the XML file; topName: the key the file holds; mode: permissions of a new file.
    KeyFile(std::string path, std::string topName, mode_t mode, Notice notice = {});

    const std::string& Path() const { return path_; }

    // The current content, read again when the file changed since the last look. A file that no
    // longer reads keeps the content last read from it (none when it never read), and the notice
    // is told once, until the file changes again. Throws FileError.
    const std::optional<KeyNode>& Current();
    // The fault of the file as Current last found it; "" when it read.
    const std::string& Problem() const { return problem_; }

    // Under the file's lock: reads the file afresh, lets change edit the tree, and when change
    // answers true writes the tree to a temporary file that replaces the original (or removes
    // the file when the tree became empty). A text that would not parse back into the same tree
    // (CR line ends read as LF) raises TreeError before anything is written. Throws TreeError or
    // FileError; the file is left as it was on any failure.
    void Update(const std::function<bool(std::optional<KeyNode>&)>& change);

private:
    std::optional<KeyNode> Load(FileIdentity& identity) const;
    void Replace(const std::optional<KeyNode>& top) const;

    std::string path_;
    std::string topName_;
    mode_t mode_;
    Notice notice_;
    std::string problem_;
    bool loaded_ = false;
    FileIdentity identity_;
    std::optional<KeyNode> top_;
};

} // namespace TealConfig
