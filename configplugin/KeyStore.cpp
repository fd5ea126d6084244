/*
 * Maps keys, a scope plus a slash-separated path, onto XML files in that scope's folder. A root
 * key N lives in "<Scope>.<N>.xml", and a key M right below it may live in a file of its own,
 * "<Scope>.<N>.<M>.xml", both names percent-encoded. Every entry point takes mutex_; the
 * key-taking ones check the key with Examine, pick the file with Locate (or merge a root with its
 * subtree files in MergedRoot), read through KeyFile::Current or edit through KeyFile::Update, and
 * turn a thrown TreeError or FileError into a logged code through Fail. KeyFile objects are made
 * once per path and kept in files_, so their cached reads last.
 */
#include "configplugin/KeyStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace TealConfig {
namespace {

const char* ScopeName(int32_t scope)
{
    // Any scope other than personal names the shared files; Examine has already refused other
    // values.
    return scope == FCFG_SCOPE_PERSONAL ? "Personal" : "Shared";
}

bool PlainFileNameByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Reverses EncodeFileNamePart: "a%2Eb" gives "a.b"; a byte outside letters, digits, '_' and '-'
// that is not written as '%' with two hex digits, a '%' too near the end, or an empty result gives
// nullopt.
std::optional<std::string> DecodeFileNamePart(std::string_view text)
{
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            if (!PlainFileNameByte(static_cast<unsigned char>(text[i]))) {
                return std::nullopt;
            }
            name += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        char hex[3] = {text[i + 1], text[i + 2], 0};
        char* end = nullptr;
        long value = std::strtol(hex, &end, 16);
        if (end != hex + 2) {
            return std::nullopt;
        }
        name += static_cast<char>(value);
        i += 2;
    }
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

char* CopyText(const std::string& text)
{
    // Freed by the host through FreeValue.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
    }
    return copy;
}

// Whether the key, or a key above it, is marked read-only in the file.
bool ReadOnlyOnTheWay(const std::optional<KeyNode>& top, const std::vector<std::string>& names)
{
    // Walks down from the file's top along names, stopping where a key is missing, and answers
    // true at the first read-only key met: with names {"A","B","C"} and A/B read-only it answers
    // true even when C does not exist yet, so no key can be made below a read-only one.
    if (!top || top->name != names.at(0)) {
        return false;
    }
    const KeyNode* key = &*top;
    for (size_t i = 1; key; ++i) {
        if (key->readOnly) {
            return true;
        }
        key = i < names.size() ? key->FindChild(names[i]) : nullptr;
    }
    return false;
}

mode_t ModeOf(int32_t scope)
{
    // A new personal file is readable by its owner only, a shared one by everybody.
    return scope == FCFG_SCOPE_PERSONAL ? 0600 : 0644;
}

// The key a file of the scope folder holds: "Editor" of "Shared.Editor.xml", "DataPickers" of
// "Shared.Editor.DataPickers.xml"; nullopt for a name the store never reads.
std::optional<std::string> TopNameOfFile(const std::string& file, int32_t scope)
{
    // For "Shared.Editor.DataPickers.xml" the middle is "Editor.DataPickers"; a middle with a
    // second dot, or a part that does not decode, is no store file, and "Shared..xml" already
    // fails the length test.
    const std::string prefix = std::string(ScopeName(scope)) + ".";
    if (!file.starts_with(prefix) || !file.ends_with(".xml") || file.size() <= prefix.size() + 4) {
        return std::nullopt;
    }
    const std::string_view middle(file.data() + prefix.size(), file.size() - prefix.size() - 4);
    const size_t dot = middle.find('.');
    if (dot != std::string_view::npos && middle.find('.', dot + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    if (!DecodeFileNamePart(middle.substr(0, dot))) {
        return std::nullopt;
    }
    return DecodeFileNamePart(dot == std::string_view::npos ? middle : middle.substr(dot + 1));
}

std::string JoinPath(const std::vector<std::string>& names)
{
    std::string path;
    for (const auto& name : names) {
        // For example {"Editor","Font"} gives "Editor/Font"; used for messages and iterator paths.
        path += (path.empty() ? "" : "/") + name;
    }
    return path;
}

} // namespace

std::string EncodeFileNamePart(const std::string& name)
{
    // Every byte but letters, digits, '_' and '-' becomes '%' and two upper-case hex digits, so
    // "a.b" gives "a%2Eb": no encoded name holds the dots that separate the parts of a file name.
    static const char* digits = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name) {
        if (PlainFileNameByte(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 15];
        }
    }
    return encoded;
}

KeyStore::KeyStore(PluginOptions options, FcfgLogFn log) : options_(std::move(options)), log_(log) {}

int KeyStore::Fail(int32_t code, const std::string& text) const
{
    // The text goes in as an argument to "%s", never as the format itself, so a '%' in a key path
    // is printed as it is.
    if (log_) {
        log_("%s", ("configuration plug-in: " + text).c_str());
    }
    return code;
}

int KeyStore::Examine(const FcfgKey& key, std::string& folder, std::vector<std::string>& names) const
{
    // Rejects a scope other than personal and shared and a null or unsplittable path, logging
    // each; on success names holds the path's parts and folder the scope's folder.
    if (key.scope != FCFG_SCOPE_PERSONAL && key.scope != FCFG_SCOPE_SHARED) {
        return Fail(kBadArgument, "no such scope: " + std::to_string(key.scope));
    }
    auto split = key.path ? SplitKeyPath(key.path) : std::nullopt;
    if (!split) {
        return Fail(kBadArgument, std::string("not a key path: '") + (key.path ? key.path : "(null)") + "'");
    }
    names = std::move(*split);
    folder = key.scope == FCFG_SCOPE_PERSONAL ? options_.personalFolder : options_.sharedFolder;
    return FCFG_OK;
}

KeyFile& KeyStore::File(const std::string& path, const std::string& topName, int32_t scope)
{
    // One KeyFile per full path for the store's life, so each keeps its cache between calls; its
    // notice logs an unreadable file as a format error through this store, which outlives it.
    auto& file = files_[path];
    if (!file) {
        file = std::make_unique<KeyFile>(path, topName, ModeOf(scope),
                                         [this](const std::string& text) { Fail(kFormatError, text); });
    }
    return *file;
}

KeyStore::Location KeyStore::Locate(int32_t scope, const std::string& folder,
                                    const std::vector<std::string>& names)
{
    // The subtree file is used only when it exists on disk, checked on every call; names then drop
    // the root name, so {"Editor","DataPickers","X"} with "Shared.Editor.DataPickers.xml" present
    // gives that file and {"DataPickers","X"}. Otherwise, and always for a single name, the root's
    // own file holds the full path.
    std::string stem = folder + "/" + ScopeName(scope) + "." + EncodeFileNamePart(names[0]);
    if (names.size() >= 2) {
        std::string subtree = stem + "." + EncodeFileNamePart(names[1]) + ".xml";
        if (IdentityOf(subtree).exists) {
            return {&File(subtree, names[1], scope),
                    std::vector<std::string>(names.begin() + 1, names.end())};
        }
    }
    return {&File(stem + ".xml", names[0], scope), names};
}

std::vector<std::string> KeyStore::SubtreeNames(const std::string& folder, int32_t scope,
                                                const std::string& root) const
{
    // Takes only "<Scope>.<root>.<name>.xml" with an undotted name part; a folder that cannot be
    // listed gives an empty list, and sorting fixes the order in which subtrees are merged and
    // deleted.
    std::string prefix = std::string(ScopeName(scope)) + "." + EncodeFileNamePart(root) + ".";
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string file = entry.path().filename().string();
        if (!file.starts_with(prefix) || !file.ends_with(".xml") || file.size() <= prefix.size() + 4) {
            continue;
        }
        std::string_view middle(file.data() + prefix.size(), file.size() - prefix.size() - 4);
        if (middle.find('.') != std::string_view::npos) {
            continue;
        }
        if (auto name = DecodeFileNamePart(middle)) {
            names.push_back(*name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<KeyNode> KeyStore::MergedRoot(int32_t scope, const std::string& folder, const std::string& root)
{
    std::string stem = folder + "/" + ScopeName(scope) + "." + EncodeFileNamePart(root);
    // A copy, since subtree files are merged into it: each subtree replaces the child of its name
    // that FindChild finds or is appended, and a root whose file is missing but that has subtree
    // files becomes a key with no value holding them.
    std::optional<KeyNode> top = File(stem + ".xml", root, scope).Current();
    for (const auto& name : SubtreeNames(folder, scope, root)) {
        const auto& subtree = File(stem + "." + EncodeFileNamePart(name) + ".xml", name, scope).Current();
        if (!subtree) {
            continue;
        }
        if (!top) {
            top.emplace();
            top->name = root;
        }
        if (KeyNode* child = top->FindChild(name)) {
            *child = *subtree;
        } else {
            top->children.push_back(*subtree);
        }
    }
    return top;
}

std::optional<KeyNode> KeyStore::Lookup(int32_t scope, const std::string& folder,
                                        const std::vector<std::string>& names)
{
    // A single name reads the merged root; a deeper path copies the key found in the file Locate
    // picks.
    if (names.size() == 1) {
        return MergedRoot(scope, folder, names[0]);
    }
    Location location = Locate(scope, folder, names);
    const auto& top = location.file->Current();
    const KeyNode* key = top ? FindKey(*top, location.names) : nullptr;
    return key ? std::optional<KeyNode>(*key) : std::nullopt;
}

int KeyStore::Read(const FcfgKey& key, FcfgValue& out)
{
    std::lock_guard lock(mutex_);
    std::string folder;
    std::vector<std::string> names;
    if (int rc = Examine(key, folder, names); rc != FCFG_OK) {
        return rc;
    }
    try {
        std::optional<KeyNode> found;
        // A root read goes through MergedRoot, so a root that exists only through subtree files
        // reads as FCFG_TYPE_NODE.
        if (names.size() == 1) {
            found = MergedRoot(key.scope, folder, names[0]);
        } else {
            // Avoid copying a whole subtree just to read one value.
            Location location = Locate(key.scope, folder, names);
            const auto& top = location.file->Current();
            const KeyNode* node = top ? FindKey(*top, location.names) : nullptr;
            if (node) {
                found.emplace();
                found->kind = node->kind;
                found->intValue = node->intValue;
                found->textValue = node->textValue;
            }
        }
        if (!found) {
            return FCFG_NOT_FOUND;
        }
        switch (found->kind) {
        case ValueKind::Int:
            out.type = FCFG_TYPE_INT;
            out.v.i = found->intValue;
            break;
        case ValueKind::Text:
            out.type = FCFG_TYPE_TEXT;
            out.v.s = CopyText(found->textValue);
            // A failed copy leaves out typed FCFG_TYPE_NONE, so FreeValue frees nothing.
            if (!out.v.s) {
                out.type = FCFG_TYPE_NONE;
                return Fail(kIoError, "out of memory");
            }
            break;
        case ValueKind::None:
            out.type = FCFG_TYPE_NODE;
            out.v.s = nullptr;
            break;
        }
        return FCFG_OK;
    } catch (const TreeError& error) {
        return Fail(kFormatError, error.text);
    } catch (const FileError& error) {
        return Fail(kIoError, error.text);
    }
}

int KeyStore::Write(const FcfgKey& key, const FcfgValue& value)
{
    std::lock_guard lock(mutex_);
    std::string folder;
    std::vector<std::string> names;
    if (int rc = Examine(key, folder, names); rc != FCFG_OK) {
        return rc;
    }
    // Arguments are checked before the scope's read-only switch, so a bad call gets kBadArgument
    // even on a read-only shared scope.
    if (value.type != FCFG_TYPE_INT && value.type != FCFG_TYPE_TEXT && value.type != FCFG_TYPE_NODE) {
        return Fail(kBadArgument, "no such value type: " + std::to_string(value.type));
    }
    if (value.type == FCFG_TYPE_TEXT && (!value.v.s || !IsStorableText(value.v.s))) {
        return Fail(kBadArgument,
                    "the text for " + JoinPath(names) + " is not valid UTF-8 or holds control characters");
    }
    if (key.scope == FCFG_SCOPE_SHARED && options_.sharedReadOnly) {
        return Fail(kReadOnly, "the shared configuration is read-only: " + JoinPath(names));
    }
    try {
        Location location = Locate(key.scope, folder, names);
        // Update returns nothing, so the lambda reports a refusal through this flag and answers
        // false to leave the file untouched.
        bool refused = false;
        location.file->Update([&](std::optional<KeyNode>& top) {
            if (ReadOnlyOnTheWay(top, location.names)) {
                refused = true;
                return false;
            }
            // existed is taken before MakeKey creates the missing keys along the path;
            // FCFG_TYPE_NODE writes only when a new key was made.
            bool existed = top && FindKey(*top, location.names);
            KeyNode& node = MakeKey(top, location.names);
            if (value.type == FCFG_TYPE_INT) {
                node.kind = ValueKind::Int;
                node.intValue = value.v.i;
                node.textValue.clear();
            } else if (value.type == FCFG_TYPE_TEXT) {
                node.kind = ValueKind::Text;
                node.textValue = value.v.s;
            } else if (existed) {
                return false; // creating a key that is there changes nothing
            }
            return true;
        });
        return refused ? Fail(kReadOnly, "the key is read-only: " + JoinPath(names)) : FCFG_OK;
    } catch (const TreeError& error) {
        return Fail(kFormatError, error.text);
    } catch (const FileError& error) {
        return Fail(kIoError, error.text);
    }
}

int KeyStore::ReplaceChildren(const FcfgKey& key, const FcfgChild* children, int32_t count)
{
    std::lock_guard lock(mutex_);
    std::string folder;
    std::vector<std::string> names;
    if (int rc = Examine(key, folder, names); rc != FCFG_OK) {
        return rc;
    }
    // Every child is checked and built before any file is touched, so one bad child changes
    // nothing: each name must be a single path part and each value an int or storable text.
    if (count < 0 || (count > 0 && !children)) {
        return Fail(kBadArgument, "no children for " + JoinPath(names));
    }
    std::vector<KeyNode> made;
    made.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const FcfgChild& child = children[i];
        const auto split = child.name ? SplitKeyPath(child.name) : std::nullopt;
        if (!split || split->size() != 1) {
            return Fail(kBadArgument, "not a key name below " + JoinPath(names));
        }
        KeyNode node;
        node.name = split->front();
        if (child.value.type == FCFG_TYPE_INT) {
            node.kind = ValueKind::Int;
            node.intValue = child.value.v.i;
        } else if (child.value.type == FCFG_TYPE_TEXT && child.value.v.s && IsStorableText(child.value.v.s)) {
            node.kind = ValueKind::Text;
            node.textValue = child.value.v.s;
        } else {
            return Fail(kBadArgument, "no storable value for " + JoinPath(names) + "/" + node.name);
        }
        made.push_back(std::move(node));
    }
    if (key.scope == FCFG_SCOPE_SHARED && options_.sharedReadOnly) {
        return Fail(kReadOnly, "the shared configuration is read-only: " + JoinPath(names));
    }
    try {
        Location location = Locate(key.scope, folder, names);
        bool refused = false;
        location.file->Update([&](std::optional<KeyNode>& top) {
            // A read-only child counts too: its value would go.
            const KeyNode* existing = top ? FindKey(*top, location.names) : nullptr;
            if (ReadOnlyOnTheWay(top, location.names) ||
                (existing && std::any_of(existing->children.begin(), existing->children.end(),
                                         [](const KeyNode& child) { return child.readOnly; }))) {
                refused = true;
                return false;
            }
            // The key's whole child list is replaced by made, so grandchildren under the old
            // children go too; a missing key is created first.
            MakeKey(top, location.names).children = made;
            return true;
        });
        return refused ? Fail(kReadOnly, "the key is read-only: " + JoinPath(names)) : FCFG_OK;
    } catch (const TreeError& error) {
        return Fail(kFormatError, error.text);
    } catch (const FileError& error) {
        return Fail(kIoError, error.text);
    }
}

int KeyStore::DeleteIn(KeyFile& file, const std::vector<std::string>& names)
{
    int rc = FCFG_OK;
    file.Update([&](std::optional<KeyNode>& top) {
        // An absent key writes nothing and answers FCFG_NOT_FOUND; it is tested before the
        // read-only mark, so only an existing key can be refused.
        if (!top || !FindKey(*top, names)) {
            rc = FCFG_NOT_FOUND;
            return false;
        }
        if (ReadOnlyOnTheWay(top, names)) {
            rc = kReadOnly;
            return false;
        }
        // Removing a file's top key empties the tree, which makes Replace remove the file:
        // deleting "Editor/DataPickers" while "Shared.Editor.DataPickers.xml" exists arrives here
        // with names {"DataPickers"} and removes that file.
        if (names.size() == 1) {
            top.reset();
            return true;
        }
        // The parent exists because the full path was found above; the first child bearing the
        // last name is erased.
        KeyNode* parent = FindKey(*top, std::vector<std::string>(names.begin(), names.end() - 1));
        auto& siblings = parent->children;
        siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                    [&](const KeyNode& child) { return child.name == names.back(); }));
        return true;
    });
    return rc;
}

int KeyStore::Delete(const FcfgKey& key)
{
    std::lock_guard lock(mutex_);
    std::string folder;
    std::vector<std::string> names;
    if (int rc = Examine(key, folder, names); rc != FCFG_OK) {
        return rc;
    }
    if (key.scope == FCFG_SCOPE_SHARED && options_.sharedReadOnly) {
        return Fail(kReadOnly, "the shared configuration is read-only: " + JoinPath(names));
    }
    try {
        Location location = Locate(key.scope, folder, names);
        int rc = DeleteIn(*location.file, location.names);
        if (names.size() == 1) {
            // A root key takes the subtree files below it along.
            std::string stem = folder + "/" + ScopeName(key.scope) + "." + EncodeFileNamePart(names[0]);
            for (const auto& name : SubtreeNames(folder, key.scope, names[0])) {
                int subtreeRc =
                    DeleteIn(File(stem + "." + EncodeFileNamePart(name) + ".xml", name, key.scope), {name});
                // A found key and any failure win: main file FCFG_NOT_FOUND with a subtree deleted
                // gives FCFG_OK, and a subtree refused as read-only gives kReadOnly even after the
                // main file was changed. Each subtree file is tried whatever the others answered.
                if (rc == FCFG_NOT_FOUND || (subtreeRc != FCFG_OK && subtreeRc != FCFG_NOT_FOUND)) {
                    rc = subtreeRc;
                }
            }
        }
        // DeleteIn logs nothing, so a refusal from any of the files is logged here once.
        if (rc == kReadOnly) {
            return Fail(kReadOnly, "the key is read-only: " + JoinPath(names));
        }
        return rc;
    } catch (const TreeError& error) {
        return Fail(kFormatError, error.text);
    } catch (const FileError& error) {
        return Fail(kIoError, error.text);
    }
}

int KeyStore::GetAccess(const FcfgKey& key, int32_t& flags)
{
    std::lock_guard lock(mutex_);
    std::string folder;
    std::vector<std::string> names;
    if (int rc = Examine(key, folder, names); rc != FCFG_OK) {
        return rc;
    }
    try {
        flags = 0;
        std::optional<KeyNode> found;
        bool readOnly = false;
        // Located even for a root key, because the writability test below needs the file's path.
        Location location = Locate(key.scope, folder, names);
        if (names.size() == 1) {
            found = MergedRoot(key.scope, folder, names[0]);
            // For a root key only a read-only mark on the merged root itself counts; deeper keys
            // count any mark on their path within the file.
            readOnly = found && found->readOnly;
        } else {
            const auto& top = location.file->Current();
            const KeyNode* node = top ? FindKey(*top, location.names) : nullptr;
            if (node) {
                found.emplace();
            }
            readOnly = ReadOnlyOnTheWay(top, location.names);
        }
        if (found) {
            flags |= FCFG_ACCESS_EXISTS;
        }
        // A missing file counts as writable since a write creates it; the folder must be writable
        // too for the temporary file and rename. access tests with the process's real user and
        // group IDs.
        bool fileWritable =
            !IdentityOf(location.file->Path()).exists || ::access(location.file->Path().c_str(), W_OK) == 0;
        bool folderWritable = ::access(folder.c_str(), W_OK) == 0;
        bool scopeWritable = !(key.scope == FCFG_SCOPE_SHARED && options_.sharedReadOnly);
        if (fileWritable && folderWritable && scopeWritable && !readOnly) {
            flags |= FCFG_ACCESS_WRITABLE;
        }
        return FCFG_OK;
    } catch (const TreeError& error) {
        return Fail(kFormatError, error.text);
    } catch (const FileError& error) {
        return Fail(kIoError, error.text);
    }
}

int KeyStore::CreateIterator(const FcfgKey& key, KeySnapshot*& out)
{
    std::lock_guard lock(mutex_);
    out = nullptr;
    std::string folder;
    std::vector<std::string> names;
    if (int rc = Examine(key, folder, names); rc != FCFG_OK) {
        return rc;
    }
    try {
        std::optional<KeyNode> found = Lookup(key.scope, folder, names);
        if (!found) {
            return FCFG_NOT_FOUND;
        }
        // The iterator owns a copy of the key's subtree, so later file changes do not alter an
        // iteration in progress, and child iterators share the same tree.
        auto owner = std::make_shared<const KeyNode>(std::move(*found));
        // Freed by the host through FreeIterator.
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
        out = new KeySnapshot{owner, owner.get(), key.scope, JoinPath(names)};
        return FCFG_OK;
    } catch (const TreeError& error) {
        return Fail(kFormatError, error.text);
    } catch (const FileError& error) {
        return Fail(kIoError, error.text);
    }
}

int KeyStore::Check()
{
    std::lock_guard lock(mutex_);
    const struct
    {
        int32_t scope;
        const std::string& folder;
    } scopes[] = {{FCFG_SCOPE_SHARED, options_.sharedFolder}, {FCFG_SCOPE_PERSONAL, options_.personalFolder}};
    try {
        for (const auto& [scope, folder] : scopes) {
            std::error_code error;
            if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) {
                return Fail(kBadArgument, std::string("the Options: line's ") + ScopeName(scope) + "=" +
                                              folder + " names a file, not a folder");
            }
            std::vector<std::filesystem::path> files;
            // A folder that cannot be listed sets error and yields nothing, so it is skipped;
            // files are sorted so the broken file reported first is the same on every run.
            for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
                files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            for (const auto& path : files) {
                const auto topName = TopNameOfFile(path.filename().string(), scope);
                if (!topName) {
                    continue;
                }
                // Read apart from the store's own files: what they last read stays as it was.
                KeyFile file(path.string(), *topName, ModeOf(scope));
                // Current keeps a parse fault in Problem and, with no notice given, logs nothing
                // itself; a FileError still reaches the catch below.
                file.Current();
                if (!file.Problem().empty()) {
                    return Fail(kFormatError, file.Problem());
                }
            }
        }
        return FCFG_OK;
    } catch (const FileError& error) {
        return Fail(kIoError, error.text);
    }
}

} // namespace TealConfig
