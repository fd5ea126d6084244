/*
 * Looks up embedded data resources by numeric id, first in the executable's own table and then in
 * tables added at run time through ResourceTableRegistration, which appends to a mutex-guarded
 * list shared by every lookup. GetResourceData answers a view of the stored bytes, and
 * WriteResourceToFile copies them into a file.
 */
#include "platform/Resources.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace Platform {

// The executable's own table, generated from the "resources" folder at build time.
extern const ResourceEntry* const programResourceEntries;
extern const std::size_t programResourceCount;

namespace {

constexpr int resourceTypeData = 10; // the type number of raw data resources

struct Tables
{
    std::mutex mutex;
    std::vector<std::span<const ResourceEntry>> extra;
};

// A function-local static is built on first use, so a registration made by a static object in
// another unit finds it ready whatever the order of initialisation.
Tables& RegisteredTables()
{
    static Tables tables;
    return tables;
}

// Linear search in which the first entry with the id wins, so a later entry or table with the same
// id is never found.
const ResourceEntry* FindIn(std::span<const ResourceEntry> table, int id)
{
    for (const ResourceEntry& entry : table) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

// The executable's constant table is searched without the lock; registered tables are then
// searched in the order they were registered.
const ResourceEntry* Find(int id)
{
    if (const ResourceEntry* entry = FindIn({programResourceEntries, programResourceCount}, id)) {
        return entry;
    }
    Tables& tables = RegisteredTables();
    const std::lock_guard lock(tables.mutex);
    for (const auto& table : tables.extra) {
        if (const ResourceEntry* entry = FindIn(table, id)) {
            return entry;
        }
    }
    return nullptr;
}

} // namespace

ResourceTableRegistration::ResourceTableRegistration(const ResourceEntry* entries, std::size_t count)
{
    Tables& tables = RegisteredTables();
    const std::lock_guard lock(tables.mutex);
    tables.extra.emplace_back(entries, count);
}

std::span<const unsigned char> GetResourceData(int id)
{
    const ResourceEntry* entry = Find(id);
    if (entry == nullptr) {
        throw std::out_of_range("Cannot find resource with id '" + std::to_string(id) + "' and type '" +
                                std::to_string(resourceTypeData) + "'.");
    }
    // An entry of size 0 is answered with an error rather than an empty span.
    if (entry->size == 0) {
        throw std::runtime_error("Cannot get size of resource.");
    }
    return {entry->data, entry->size};
}

void WriteResourceToFile(int id, const std::string& path)
{
    const std::span<const unsigned char> data = GetResourceData(id);
    std::ofstream file(path, std::ios::binary | std::ios::out | std::ios::trunc);
    const bool opened = file.is_open();
    if (opened) {
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        file.close();
    }
    if (!file) {
        // A failed write or close (a full disk) must not leave a truncated copy that looks complete.
        if (opened) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        throw std::runtime_error("Could not write resource '" + std::to_string(id) + "' to file '" + path +
                                 "'.");
    }
}

} // namespace Platform
