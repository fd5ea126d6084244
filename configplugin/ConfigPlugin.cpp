// The exported function table "Forms_Config_Module_V1" of the configuration plug-in. Every entry
// catches everything: no exception may cross into the host through a C function pointer.
// Texts and iterators handed to the host are plain malloc/new allocations by contract: the host
// gives them back through FreeValue, FreeKey and FreeIterator.
// NOLINTBEGIN(cppcoreguidelines-owning-memory)
#include "base/config/ConfigModuleApi.h"
#include "configplugin/KeyStore.h"

#include <cstdlib>
#include <libxml/parser.h>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>

namespace TealConfig {
namespace {

// The table has no entry to end a handle, so every store lives until the process ends. The list
// itself is never destroyed: a host thread may still be in a call while the process exits.
std::mutex storesMutex;
// Built on first call, which C++ makes thread-safe for a function-local static, and only appended
// to under storesMutex; each KeyStore is owned here, so the pointer Init hands out stays valid for
// the rest of the process.
std::list<std::unique_ptr<KeyStore>>& Stores()
{
    static auto* stores = new std::list<std::unique_ptr<KeyStore>>;
    return *stores;
}

KeyStore* StoreOf(void* handle)
{
    return static_cast<KeyStore*>(handle);
}

KeySnapshot* SnapshotOf(void* iterator)
{
    return static_cast<KeySnapshot*>(iterator);
}

// Null for a null snapshot and for any index outside 0..children.size()-1; Next parks the index at
// the child count on FCFG_END, so after the end this gives null and HasChildren and
// GetChildIterator answer kBadArgument.
const KeyNode* CurrentChild(const KeySnapshot* snapshot)
{
    if (!snapshot || snapshot->index < 0 ||
        static_cast<size_t>(snapshot->index) >= snapshot->node->children.size()) {
        return nullptr;
    }
    return &snapshot->node->children[static_cast<size_t>(snapshot->index)];
}

char* CopyText(const std::string& text)
{
    // malloc rather than new, because the host hands the text back to FreeValue or FreeKey, which
    // call free; on allocation failure the null goes back to the caller, and std::string::copy
    // writes no terminator, hence the one added below.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) {
        text.copy(copy, text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

// Creates a folder and its parents; failures show later as write failures with the reason.
void MakeFolder(const std::string& folder, mode_t mode)
{
    // The search starts at index 1 to skip a leading slash, so "/a/b/c" makes "/a" and "/a/b" with
    // 0755 and last "/a/b/c" with the given mode; mkdir's errors, such as an existing folder, are
    // ignored.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        ::mkdir(part.c_str(), slash == std::string::npos ? mode : 0755);
        if (slash == std::string::npos) {
            break;
        }
    }
}

int Init(const char* options, FcfgLogFn log, void** outHandle)
{
    try {
        // Checked first, as there is nowhere to report anything else; *outHandle is then nulled so
        // the failures before the store is made leave it null.
        if (!outHandle) {
            return kBadArgument;
        }
        *outHandle = nullptr;
        xmlInitParser();
        std::string error;
        // A null options string is read as empty; on failure error holds the reason, which is
        // logged naming the Options: line.
        auto parsed = ParsePluginOptions(options ? options : "", OptionEnvironment::OfProcess(), error);
        if (!parsed) {
            if (log) {
                log("%s",
                    ("configuration plug-in: the Options: line of configuration.txt: " + error).c_str());
            }
            return kBadArgument;
        }
        // Only the last folder of each path gets the given mode, so the personal folder itself is
        // owner-only (0700) while its parents are 0755.
        MakeFolder(parsed->sharedFolder, 0755);
        MakeFolder(parsed->personalFolder, 0700);
        auto store = std::make_unique<KeyStore>(std::move(*parsed), log);
        std::lock_guard lock(storesMutex);
        *outHandle = store.get();
        Stores().push_back(std::move(store));
        return FCFG_OK;
    } catch (...) {
        return kIoError;
    }
}

int Write(void* handle, const FcfgKey* key, const FcfgValue* value)
{
    try {
        // Null pointers give kBadArgument without a log line; any exception, bad_alloc included,
        // becomes kIoError, since KeyStore itself turns TreeError and FileError into codes.
        return handle && key && value ? StoreOf(handle)->Write(*key, *value) : kBadArgument;
    } catch (...) {
        return kIoError;
    }
}

int Delete(void* handle, const FcfgKey* key)
{
    try {
        return handle && key ? StoreOf(handle)->Delete(*key) : kBadArgument;
    } catch (...) {
        return kIoError;
    }
}

int Read(void* handle, const FcfgKey* key, FcfgValue* out)
{
    try {
        return handle && key && out ? StoreOf(handle)->Read(*key, *out) : kBadArgument;
    } catch (...) {
        return kIoError;
    }
}

// Needs no try, as free cannot throw; only text values own memory, and the pointer is nulled so a
// second call frees null, which does nothing.
int FreeValue(void* handle, FcfgValue* value)
{
    if (!value) {
        return kBadArgument;
    }
    if (value->type == FCFG_TYPE_TEXT) {
        std::free(value->v.s);
        value->v.s = nullptr;
    }
    return FCFG_OK;
}

int GetAccess(void* handle, const FcfgKey* key, int32_t* outFlags)
{
    try {
        return handle && key && outFlags ? StoreOf(handle)->GetAccess(*key, *outFlags) : kBadArgument;
    } catch (...) {
        return kIoError;
    }
}

int CreateIterator(void* handle, const FcfgKey* key, void** outIterator)
{
    try {
        // outIterator is cleared before the other checks so the host finds null after a failed
        // call, including one KeyStore reports.
        if (!outIterator) {
            return kBadArgument;
        }
        *outIterator = nullptr;
        if (!handle || !key) {
            return kBadArgument;
        }
        KeySnapshot* snapshot = nullptr;
        int rc = StoreOf(handle)->CreateIterator(*key, snapshot);
        *outIterator = snapshot;
        return rc;
    } catch (...) {
        return kIoError;
    }
}

int Next(void* iterator, FcfgKey* outKey)
{
    try {
        KeySnapshot* snapshot = SnapshotOf(iterator);
        if (!snapshot || !outKey) {
            return kBadArgument;
        }
        // Child i+1 comes next; once i+1 reaches the child count the index is parked at that
        // count, so with 2 children a call at index 0 gives child 1, the next answers FCFG_END
        // with index 2, and every later call answers FCFG_END again.
        if (static_cast<size_t>(snapshot->index + 1) >= snapshot->node->children.size()) {
            snapshot->index = static_cast<long>(snapshot->node->children.size());
            return FCFG_END;
        }
        ++snapshot->index;
        const KeyNode& child = *CurrentChild(snapshot);
        // The iterated key carries the child's own value: siblings of one name can only be told
        // apart this way, a read by path would always find the first.
        *outKey = FcfgKey{};
        outKey->scope = snapshot->scope;
        char* path = CopyText(snapshot->path + "/" + child.name);
        if (!path) {
            return kIoError;
        }
        outKey->path = path;
        // A key with no value (ValueKind::None) keeps the valueType of the zeroed FcfgKey and
        // carries no text.
        if (child.kind == ValueKind::Int) {
            outKey->valueType = FCFG_TYPE_INT;
            outKey->intValue = child.intValue;
        } else if (child.kind == ValueKind::Text) {
            outKey->valueType = FCFG_TYPE_TEXT;
            outKey->textValue = CopyText(child.textValue);
        }
        return FCFG_OK;
    } catch (...) {
        return kIoError;
    }
}

// Writes 0 to the flag when there is no current child, as after FCFG_END, and then answers
// kBadArgument.
int HasChildren(void* iterator, uint8_t* outFlag)
{
    if (!outFlag) {
        return kBadArgument;
    }
    const KeyNode* child = CurrentChild(SnapshotOf(iterator));
    *outFlag = child && !child->children.empty() ? 1 : 0;
    return child ? FCFG_OK : kBadArgument;
}

int GetChildIterator(void* iterator, void** outIterator)
{
    try {
        if (!outIterator) {
            return kBadArgument;
        }
        *outIterator = nullptr;
        // The child iterator shares owner, the shared_ptr to the copied tree, so the subtree it
        // points into stays alive even when the parent iterator is freed first; its path extends
        // the parent's by the child's name.
        KeySnapshot* snapshot = SnapshotOf(iterator);
        const KeyNode* child = CurrentChild(snapshot);
        if (!child) {
            return kBadArgument;
        }
        *outIterator =
            new KeySnapshot{snapshot->owner, child, snapshot->scope, snapshot->path + "/" + child->name};
        return FCFG_OK;
    } catch (...) {
        return kIoError;
    }
}

int FreeKey(void* handle, FcfgKey* key)
{
    if (!key) {
        return kBadArgument;
    }
    // Both fields come from CopyText's malloc and free of a null textValue does nothing; path is
    // const in FcfgKey, hence the cast.
    std::free(const_cast<char*>(key->path));
    std::free(key->textValue);
    key->path = nullptr;
    key->textValue = nullptr;
    return FCFG_OK;
}

int FreeIterator(void* iterator)
{
    // Deleting null does nothing; the copied tree goes when the last snapshot sharing its owner is
    // deleted.
    delete SnapshotOf(iterator);
    return FCFG_OK;
}

int CheckStore(void* handle)
{
    try {
        return handle ? StoreOf(handle)->Check() : kBadArgument;
    } catch (...) {
        return kIoError;
    }
}

int ReplaceChildren(void* handle, const FcfgKey* key, const FcfgChild* children, int32_t count)
{
    try {
        return handle && key ? StoreOf(handle)->ReplaceChildren(*key, children, count) : kBadArgument;
    } catch (...) {
        return kIoError;
    }
}

} // namespace
} // namespace TealConfig

extern "C" {
// extern "C" keeps the names unmangled, default visibility exports them, and the extern
// declaration gives these const objects the external linkage a namespace-scope const lacks in C++;
// entries follow FormsConfigModuleV1's field order, with the second slot left null.
__attribute__((visibility("default"))) extern const FormsConfigModuleV1 Forms_Config_Module_V1;
const FormsConfigModuleV1 Forms_Config_Module_V1 = {
    TealConfig::Init,
    nullptr,
    TealConfig::Write,
    TealConfig::Delete,
    TealConfig::Read,
    TealConfig::FreeValue,
    TealConfig::GetAccess,
    TealConfig::CreateIterator,
    TealConfig::Next,
    TealConfig::HasChildren,
    TealConfig::GetChildIterator,
    TealConfig::FreeKey,
    TealConfig::FreeIterator,
};
__attribute__((visibility("default"))) extern const FormsConfigBatchV1 Forms_Config_Batch_V1;
const FormsConfigBatchV1 Forms_Config_Batch_V1 = {TealConfig::ReplaceChildren};
__attribute__((visibility("default"))) extern const FormsConfigCheckV1 Forms_Config_Check_V1;
const FormsConfigCheckV1 Forms_Config_Check_V1 = {TealConfig::CheckStore};
}
// NOLINTEND(cppcoreguidelines-owning-memory)
