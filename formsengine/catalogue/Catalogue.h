// The loaded catalogue: an immutable snapshot of every installed schema package, swapped for a new
// one when the change stamp moves, and the lookups of message types, formats and fields in it.
#pragma once

#include "base/engine/EngineIds.h"
#include "base/lock/FileLock.h"
#include "formsengine/catalogue/DataFolders.h"
#include "formsengine/catalogue/Model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Forms::Engine::Cat {

// One message type of the catalogue.
struct TypeRef
{
    const Package* package = nullptr;
    const MessageDef* message = nullptr;
    const TemplateDecl* decl = nullptr;

    explicit operator bool() const { return message != nullptr; }
    // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): a found type always has its package
    MsgId Id() const { return {message->identifier, package->baseline, message->identifier}; }
};

class Catalogue
{
public:
    std::vector<std::shared_ptr<const Package>> packages; // load order
    std::string stamp;
    EngineFolders folders;
    // Counts the snapshots this process loaded: a new snapshot has a new number.
    std::uint64_t generation = 0;

    // (identifier, baseline); the basic template must name the same type up to a '#'.
    TypeRef Find(const MsgId& id) const;
    TypeRef Find(const std::string& identifier, const std::string& baseline) const;
    // Every type with this identifier: active packages first, each group in load order.
    std::vector<TypeRef> FindAll(const std::string& identifier, bool activeOnly) const;
    const Package* FindPackage(const std::string& id) const;
    const Package* FindPackageByUrn(const std::string& urn) const;
};

// The current snapshot; loads or reloads when the stamp file changed. Never null. The stamp is read
// again only when its file changed (another inode, size or times), not on every call; inside a
// CheckOncePerCall the stamp file is looked at by the first call only.
std::shared_ptr<const Catalogue> CurrentCatalogue();

// While one lives, the calls of CurrentCatalogue on its thread check the stamp file once and then
// keep the snapshot: one operation of the engine reads the catalogue many times, and another
// process's change need not show half-way through it. A change made in this process (BumpStamp,
// ResetCatalogue, other folders) is seen at once.
class CheckOncePerCall
{
public:
    CheckOncePerCall();
    CheckOncePerCall(const CheckOncePerCall&) = delete;
    CheckOncePerCall& operator=(const CheckOncePerCall&) = delete;
    ~CheckOncePerCall();

private:
    std::uint64_t outer_;
};

// How many times this process looked at the stamp file's identity.
std::size_t StampFileChecks();
// How many times this process read the stamp file.
std::size_t StampFileReads();
// Forgets the loaded snapshot (next call loads again).
void ResetCatalogue();

// Resolves a message type or throws Exception(kNotInstalled).
TypeRef RequireType(const Catalogue& cat, const MsgId& id);

// Holds the engine's cross-process write lock (creates the database folder when missing).
class WriteLock
{
public:
    explicit WriteLock(const EngineFolders& folders);

private:
    Fundus::Util::ExclusiveFileLock lock_;
};

// Moves the change stamp on; call under WriteLock after changing packages or their state.
void BumpStamp(const EngineFolders& folders);

// Writes a file through a temporary file in the same folder and a rename.
void WriteFileAtomically(const std::string& path, const std::string& content);

} // namespace Forms::Engine::Cat
