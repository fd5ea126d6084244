// An in-memory stand-in for the configuration plug-in's table that records every call, so tests
// can see which calls the store makes and when it answers from its cache.
#pragma once

#include "base/config/ConfigModuleApi.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace FakeConfig {

// One stored key. The default type FCFG_TYPE_NODE is a key without a value, which the tests use
// for parents. i is read only for FCFG_TYPE_INT and s only for FCFG_TYPE_TEXT.
struct Entry
{
    Entry(int32_t typeOf = FCFG_TYPE_NODE, int32_t intValue = 0, std::string text = {})
        : type(typeOf), i(intValue), s(std::move(text))
    {
    }
    int32_t type;
    int32_t i;
    std::string s;
};

struct State
{
    std::map<std::string, Entry> keys; // "<scope>:<path>"
    std::vector<std::string> calls;    // "Read Shared:Editor/X", ...
    int writeResult = FCFG_OK;         // what Write answers
    int readResult = FCFG_OK;          // what Read answers for an existing key
    int freeKeyResult = FCFG_OK;
    FcfgKey lastReadKey{}; // the record of the last Read (its path is not kept)
};

// One State for the whole process: Init hands its address out as the handle, but every function
// reads Fake() directly and ignores the handle it is given.
inline State& Fake()
{
    static State state;
    return state;
}

// Any scope other than FCFG_SCOPE_PERSONAL is written as "Shared:".
inline std::string Id(const FcfgKey* key)
{
    return std::string(key->scope == FCFG_SCOPE_PERSONAL ? "Personal:" : "Shared:") + key->path;
}

// strdup, so the copy is released with std::free in FreeValue and FreeKey.
inline char* Copy(const std::string& text)
{
    return strdup(text.c_str());
}

struct Iterator
{
    std::vector<std::string> children; // ids
    // The child list is fixed when the iterator is made; the index starts before the first child,
    // so the first Next moves it to 0.
    long index = -1;
};

inline std::vector<std::string> ChildrenOf(const std::string& id)
{
    std::vector<std::string> children;
    for (const auto& [other, entry] : Fake().keys) {
        // Direct children only: for "Shared:R", "Shared:R/A" qualifies, while "Shared:R/A/G" has a
        // second '/' and "Shared:RX" has no '/' after the prefix; the map's order gives the
        // children in sorted order.
        if (other.size() > id.size() + 1 && other.compare(0, id.size(), id) == 0 && other[id.size()] == '/' &&
            other.find('/', id.size() + 1) == std::string::npos) {
            children.push_back(other);
        }
    }
    return children;
}

inline int Init(const char*, FcfgLogFn, void** handle)
{
    Fake().calls.push_back("Init");
    *handle = &Fake();
    return FCFG_OK;
}

inline int Write(void*, const FcfgKey* key, const FcfgValue* value)
{
    // The call is recorded before the result is checked, so refused writes show in calls too; an
    // accepted write creates the key if needed, and for a type other than int or text it changes
    // only the type.
    Fake().calls.push_back("Write " + Id(key));
    if (Fake().writeResult != FCFG_OK) {
        return Fake().writeResult;
    }
    Entry& entry = Fake().keys[Id(key)];
    entry.type = value->type;
    if (value->type == FCFG_TYPE_INT) {
        entry.i = value->v.i;
    } else if (value->type == FCFG_TYPE_TEXT) {
        entry.s = value->v.s;
    }
    return FCFG_OK;
}

inline int Delete(void*, const FcfgKey* key)
{
    Fake().calls.push_back("Delete " + Id(key));
    // Only the exact key is removed, never its children.
    return Fake().keys.erase(Id(key)) ? FCFG_OK : FCFG_NOT_FOUND;
}

inline int Read(void*, const FcfgKey* key, FcfgValue* out)
{
    Fake().calls.push_back("Read " + Id(key));
    // The path and text pointers belong to the caller and may be freed once Read returns, so the
    // kept copy drops them.
    Fake().lastReadKey = *key;
    Fake().lastReadKey.path = nullptr;
    Fake().lastReadKey.textValue = nullptr;
    if (key->textValue) {
        Fake().calls.push_back(std::string("default ") + key->textValue);
    }
    auto found = Fake().keys.find(Id(key));
    if (found == Fake().keys.end()) {
        return FCFG_NOT_FOUND;
    }
    // readResult is checked after the lookup, so a missing key answers FCFG_NOT_FOUND whatever
    // readResult holds.
    if (Fake().readResult != FCFG_OK) {
        return Fake().readResult;
    }
    out->type = found->second.type;
    if (out->type == FCFG_TYPE_INT) {
        out->v.i = found->second.i;
    } else if (out->type == FCFG_TYPE_TEXT) {
        out->v.s = Copy(found->second.s);
    }
    return FCFG_OK;
}

inline int FreeValue(void*, FcfgValue* value)
{
    if (value->type == FCFG_TYPE_TEXT) {
        std::free(value->v.s);
        value->v.s = nullptr;
    }
    return FCFG_OK;
}

inline int GetAccess(void*, const FcfgKey* key, int32_t* flags)
{
    Fake().calls.push_back("GetAccess " + Id(key));
    *flags = FCFG_ACCESS_WRITABLE | (Fake().keys.count(Id(key)) ? FCFG_ACCESS_EXISTS : 0);
    return FCFG_OK;
}

inline int CreateIterator(void*, const FcfgKey* key, void** out)
{
    Fake().calls.push_back("CreateIterator " + Id(key));
    if (!Fake().keys.count(Id(key))) {
        return FCFG_NOT_FOUND;
    }
    *out = new Iterator{ChildrenOf(Id(key))};
    return FCFG_OK;
}

inline int Next(void* iterator, FcfgKey* key)
{
    auto* it = static_cast<Iterator*>(iterator);
    // The index keeps rising past the end, so every further call also answers FCFG_END.
    if (static_cast<size_t>(++it->index) >= it->children.size()) {
        return FCFG_END;
    }
    const std::string& id = it->children[static_cast<size_t>(it->index)];
    // The id splits at its first ':' into scope and path; the path and any text are copied for
    // FreeKey to release.
    size_t colon = id.find(':');
    key->scope = id.compare(0, colon, "Personal") == 0 ? FCFG_SCOPE_PERSONAL : FCFG_SCOPE_SHARED;
    key->path = Copy(id.substr(colon + 1));
    const Entry& entry = Fake().keys[id];
    // Node entries are given FCFG_TYPE_NONE as their value type.
    key->valueType = entry.type == FCFG_TYPE_NODE ? FCFG_TYPE_NONE : entry.type;
    key->intValue = entry.i;
    key->textValue = entry.type == FCFG_TYPE_TEXT ? Copy(entry.s) : nullptr;
    return FCFG_OK;
}

inline int HasChildren(void* iterator, uint8_t* flag)
{
    auto* it = static_cast<Iterator*>(iterator);
    *flag = !ChildrenOf(it->children.at(static_cast<size_t>(it->index))).empty();
    return FCFG_OK;
}

inline int GetChildIterator(void* iterator, void** out)
{
    auto* it = static_cast<Iterator*>(iterator);
    *out = new Iterator{ChildrenOf(it->children.at(static_cast<size_t>(it->index)))};
    return FCFG_OK;
}

inline int FreeKey(void*, FcfgKey* key)
{
    std::free(const_cast<char*>(key->path));
    std::free(key->textValue);
    key->path = nullptr;
    key->textValue = nullptr;
    // The strings are freed whatever freeKeyResult holds; only the returned code follows it.
    return Fake().freeKeyResult;
}

inline int FreeIterator(void* iterator)
{
    delete static_cast<Iterator*>(iterator);
    return FCFG_OK;
}

// Entries are positional, in FormsConfigModuleV1's field order, and the second is left null.
inline const FormsConfigModuleV1 kTable = {
    Init,           nullptr, Write,       Delete,           Read,    FreeValue,   GetAccess,
    CreateIterator, Next,    HasChildren, GetChildIterator, FreeKey, FreeIterator};

// Clears the fake and sets keys: {"Shared:Editor/X", {FCFG_TYPE_INT, 3}}, ...
inline void Reset(std::map<std::string, Entry> keys = {})
{
    // Assigning a fresh State also clears the calls, the result codes and lastReadKey, not only
    // the keys.
    Fake() = State{};
    Fake().keys = std::move(keys);
}

} // namespace FakeConfig
