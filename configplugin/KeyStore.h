// The plug-in's store behind one Init handle: maps each scope and key path to its XML file and
// carries out reads, writes, deletes, access queries and iterator snapshots over those files.
//
// Files, per scope folder: "<Scope>.<Root>.xml" holds the root key <Root> and everything below it;
// "<Scope>.<Root>.<Child>.xml", when it exists, serves the subtree <Root>/<Child> instead (so the
// data pickers can live in "Shared.Editor.DataPickers.xml"). Names in file names are written with
// every byte outside [A-Za-z0-9_-] as %XX.
#pragma once

#include "base/config/ConfigModuleApi.h"
#include "base/config/PluginOptions.h"
#include "configplugin/KeyFile.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TealConfig {

// Result codes of our own beyond those of the interface.
constexpr int32_t kIoError = static_cast<int32_t>(0x82020000u);
constexpr int32_t kFormatError = static_cast<int32_t>(0x82030000u);
constexpr int32_t kBadArgument = static_cast<int32_t>(0x82040000u);
constexpr int32_t kReadOnly = static_cast<int32_t>(0x82050000u);

// A frozen copy of a key's children, safe to walk while the files change.
struct KeySnapshot
{
    std::shared_ptr<const KeyNode> owner; // keeps the copied tree alive
    const KeyNode* node = nullptr;        // the key whose children are walked
    int32_t scope = 0;
    std::string path;
    long index = -1; // the current child; -1 before the first Next
};

class KeyStore
{
public:
    KeyStore(PluginOptions options, FcfgLogFn log);

    int Read(const FcfgKey& key, FcfgValue& out);
    int Write(const FcfgKey& key, const FcfgValue& value);
    int Delete(const FcfgKey& key);
    int GetAccess(const FcfgKey& key, int32_t& flags);
    int CreateIterator(const FcfgKey& key, KeySnapshot*& out);
    // The key's children replaced by these, in one update of its file.
    int ReplaceChildren(const FcfgKey& key, const FcfgChild* children, int32_t count);
    // Reads every file of both scope folders afresh: FCFG_OK, or the first fault logged (a scope
    // folder that is a file, a file that does not read, with its place) and its code.
    int Check();

private:
    struct Location
    {
        KeyFile* file;
        std::vector<std::string> names; // from the file's top key down to the key
    };

    // The checked scope folder and names of a key record; an interface code on a bad record.
    int Examine(const FcfgKey& key, std::string& folder, std::vector<std::string>& names) const;
    KeyFile& File(const std::string& path, const std::string& topName, int32_t scope);
    Location Locate(int32_t scope, const std::string& folder, const std::vector<std::string>& names);
    std::vector<std::string> SubtreeNames(const std::string& folder, int32_t scope,
                                          const std::string& root) const;
    // The root key with every subtree file laid over it.
    std::optional<KeyNode> MergedRoot(int32_t scope, const std::string& folder, const std::string& root);
    // A copy of the key, or nullopt when it does not exist.
    std::optional<KeyNode> Lookup(int32_t scope, const std::string& folder,
                                  const std::vector<std::string>& names);
    int DeleteIn(KeyFile& file, const std::vector<std::string>& names);
    int Fail(int32_t code, const std::string& text) const;

    PluginOptions options_;
    FcfgLogFn log_;
    // Serialises the store's calls and guards files_: the host may call from any of its threads.
    // The files' cross-process locks are taken while it is held, and the host's log function called.
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<KeyFile>> files_;
};

std::string EncodeFileNamePart(const std::string& name);

} // namespace TealConfig
