/*
 * Keeps a single process-wide entry guarded by one mutex. CachedStamp returns the kept PDF only
 * when both the converter and the document match exactly, and KeepStamp overwrites the entry.
 */
#include "readmode/pdf/StampCache.h"

#include <mutex>

namespace TealProxy::ReadMode {
namespace {

struct Stamp
{
    std::string converter;
    std::string document;
    std::string pdf;
};

std::mutex& Lock()
{
    // Function-local statics are initialised on first call, safely across threads.
    static std::mutex lock;
    return lock;
}

std::optional<Stamp>& Kept()
{
    static std::optional<Stamp> kept;
    return kept;
}

} // namespace

std::optional<std::string> CachedStamp(const std::string& converter, const std::string& document)
{
    const std::lock_guard<std::mutex> guard(Lock());
    const std::optional<Stamp>& kept = Kept();
    if (!kept || kept->converter != converter || kept->document != document) {
        return std::nullopt;
    }
    // The PDF text is copied out while the lock is held.
    return kept->pdf;
}

void KeepStamp(const std::string& converter, const std::string& document, std::string pdf)
{
    const std::lock_guard<std::mutex> guard(Lock());
    Kept() = Stamp{converter, document, std::move(pdf)};
}

} // namespace TealProxy::ReadMode
