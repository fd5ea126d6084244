/*
 * Keeps one set of ICU converters per thread: the default code page, UTF-8, and any named code
 * pages. Threads share only the default name, which sits behind a mutex, and an atomic generation
 * number that tells each thread when to reopen its default converter. Every accessor resets the
 * converter before returning it, so no state from an earlier conversion carries over.
 */
#include "base/text/ConverterCache.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace TextConversion {
namespace {

struct ConverterCloser
{
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Throws the given text when ICU cannot open the name; the unique_ptr closes the converter when it
// is released.
ConverterPtr OpenConverter(const char* name, const char* failureText)
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status) || !converter) {
        throw std::runtime_error(failureText);
    }
    return converter;
}

// The default name changes only at start-up (and in tests); a thread notices a change by the
// generation number and then copies the name under the lock.
struct DefaultSetting
{
    std::mutex mutex;
    std::string name = "UTF-8";
};

DefaultSetting& Default()
{
    static DefaultSetting setting; // built on first use, whatever static initialisers convert text
    return setting;
}

// It starts at 1 while each thread's copy starts at 0, so the first call on any thread opens the
// converter.
std::atomic<unsigned> defaultGeneration{1};

struct ThreadConverters
{
    ConverterPtr defaultConverter;
    unsigned defaultGeneration = 0;
    ConverterPtr utf8;
    std::map<std::string, ConverterPtr, std::less<>> named;
};

ThreadConverters& Converters()
{
    thread_local ThreadConverters converters;
    return converters;
}

} // namespace

void SetDefaultName(const std::string& name)
{
    DefaultSetting& setting = Default();
    const std::lock_guard lock(setting.mutex);
    setting.name = name;
    // The generation is raised only after the new name is stored under the lock, so a thread that
    // sees the new number copies the new name.
    ++defaultGeneration;
}

std::string DefaultName()
{
    DefaultSetting& setting = Default();
    const std::lock_guard lock(setting.mutex);
    return setting.name;
}

UConverter& DefaultConverter()
{
    ThreadConverters& converters = Converters();
    const unsigned generation = defaultGeneration.load();
    if (converters.defaultGeneration != generation || !converters.defaultConverter) {
        // The old converter is closed first. If opening then throws, the pointer stays null and
        // the generation is not recorded, so the next call tries again.
        converters.defaultConverter.reset();
        converters.defaultConverter =
            OpenConverter(DefaultName().c_str(), "Create CodePage Converter failed.");
        converters.defaultGeneration = generation;
    }
    ucnv_reset(converters.defaultConverter.get());
    return *converters.defaultConverter;
}

UConverter& Utf8Converter()
{
    ThreadConverters& converters = Converters();
    if (!converters.utf8) {
        converters.utf8 = OpenConverter("utf-8", "Create UTF-8 Converter failed.");
    }
    ucnv_reset(converters.utf8.get());
    return *converters.utf8;
}

UConverter& NamedConverter(std::string_view name)
{
    if (name.empty()) {
        return DefaultConverter();
    }
    ThreadConverters& converters = Converters();
    auto found = converters.named.find(name);
    if (found == converters.named.end()) {
        const std::string key(name);
        // OpenConverter runs before emplace, so a name ICU rejects throws without leaving an entry
        // in the map.
        found = converters.named.emplace(key, OpenConverter(key.c_str(), "Create CodePage Converter failed."))
                    .first;
    }
    ucnv_reset(found->second.get());
    return *found->second;
}

} // namespace TextConversion
