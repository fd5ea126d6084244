/*
 * Implements the configuration store on top of a plug-in function table. Reads go through
 * ReadValue, which answers from a map per scope keyed by path before it calls the table's Read,
 * and remembers a not-found answer so the plug-in is not asked again. Writes call the plug-in
 * first and then update the same map. Volatile keys never reach the plug-in and live only in that
 * map. Store methods that call the plug-in hold a recursive mutex, which iterators share. The
 * plug-in's log lines go through PluginLog, and a PluginReason gathers them during one call so
 * that a failure can quote the last one.
 */
#include "base/config/ConfigImpl.h"

#include "base/errors/Exception.h"
#include "base/log/SystemLog.h"

#include <boost/format.hpp>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

using SystemLog::syslog_printf;
using TealConfig::ConfigKey;

namespace Forms {
namespace {

// With a number, these name the origin of a message, both in exception contexts built by Site and
// in the warnings logged when the plug-in cannot free memory.
constexpr const char* kFile = "ConfigV1Impl";
constexpr const char* kRevision = "$Revision: 1.4 $";

// Each throw passes a number of its own; Access passes the number its caller gives it.
TEAL::ExceptionContext Site(int line)
{
    return TEAL::ExceptionContext(kFile, kRevision, line);
}

// The pattern must hold exactly one directive; boost::format throws when the arguments do not
// match it.
std::string Format(const char* pattern, const std::string& text)
{
    return (boost::format(pattern) % text).str();
}

// The plug-in's record for a key. Points into the key, so it lives no longer than the key.
FcfgKey RecordOf(const ConfigKey& key)
{
    // Value-initialised, so any field the key does not set reaches the plug-in as zero or null.
    FcfgKey record{};
    record.scope = key.GetScope();
    record.path = key.Path().c_str();
    record.intValue = key.GetIntValue();
    // A key with no text default gives the plug-in a null text; const_cast only fits the record's
    // non-const field.
    record.textValue = key.GetTextValue() ? const_cast<char*>(key.GetTextValue()->c_str()) : nullptr;
    record.valueType = key.GetValueType();
    return record;
}

// The lines the plug-in logs during the call this thread waits for; null when no call asks.
thread_local std::vector<std::string>* pluginLines = nullptr;

// The log function the plug-in is given: each line goes to the system log, or, while a call of the
// host watches (PluginReason), to that call first.
int PluginLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PluginLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    // The first pass, with a null buffer, only measures the text; it uses up the arguments, which
    // is why a copy is kept for the second pass.
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // A negative length, meaning a formatting error, yields an empty line.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        // size()+1 lets vsnprintf write its terminator over the string's own trailing null.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    // While a PluginReason is active, the line is only kept; it is logged later or taken as the
    // reason.
    if (pluginLines != nullptr) {
        pluginLines->push_back(std::move(text));
        return 0;
    }
    // Passing "%s" stops the plug-in's text from being read as a format a second time.
    return syslog_printf("%s", text.c_str());
}

// Holds what the plug-in logs during one call on this thread. A call that failed names the last line
// as its reason (its exception carries it: the lines are not written twice); otherwise the lines go
// to the system log as they would have.
class PluginReason
{
public:
    // Keeps the outer collector so that nested guards put it back when they end.
    PluginReason() : previous_(pluginLines) { pluginLines = &lines_; }
    ~PluginReason()
    {
        // The collector is restored first; any lines not taken are then logged. After a failure
        // these lines are empty, because Taken cleared them.
        pluginLines = previous_;
        for (const std::string& line : lines_) {
            syslog_printf("%s", line.c_str());
        }
    }
    PluginReason(const PluginReason&) = delete;
    PluginReason& operator=(const PluginReason&) = delete;

    // ": <the last line>", or "" when the plug-in logged nothing; the lines are then taken.
    std::string Taken()
    {
        // For example, with the lines {"starting", "unknown option x"} this yields ": unknown
        // option x", and nothing is logged when the guard ends.
        std::string named = lines_.empty() ? std::string() : ": " + lines_.back();
        lines_.clear();
        return named;
    }

private:
    std::vector<std::string>* previous_;
    std::vector<std::string> lines_;
};

} // namespace

// The mutex is held through a shared_ptr so that iterators keep it alive. Init fills handle_,
// which every later call passes back to the plug-in.
ConfigImpl::ConfigImpl(const FormsConfigModuleV1* table, const std::string& options)
    : table_(table), mutex_(std::make_shared<std::recursive_mutex>())
{
    PluginReason reason;
    // The checks short-circuit, so a null table or a null Init throws without calling anything.
    // Any nonzero result from Init counts as failure.
    if (!table_ || !table_->Init || table_->Init(options.c_str(), PluginLog, &handle_) != 0) {
        // Taken runs before the throw, so the destructor logs nothing twice during unwinding.
        throw TEAL::Exception(Site(200), "Error initialising plugin" + reason.Taken());
    }
}

void ConfigImpl::CheckStore()
{
    // With no check table, or a table without CheckStore, nothing is checked and nothing is
    // thrown.
    if (check_ == nullptr || check_->CheckStore == nullptr) {
        return;
    }
    std::lock_guard lock(*mutex_);
    PluginReason reason;
    if (check_->CheckStore(handle_) != FCFG_OK) {
        throw TEAL::IOException(Site(0), "The settings cannot be read" + reason.Taken());
    }
}

// There is one map per scope. CheckedScope in ConfigKey keeps the scope within 0..2, the bounds of
// caches_.
std::map<std::string, ConfigImpl::Value>& ConfigImpl::CacheOf(const ConfigKey& key)
{
    return caches_[key.GetScope()];
}

std::map<std::string, ConfigImpl::Value>& ConfigImpl::ForgetSubtree(const ConfigKey& key)
{
    auto& cache = CacheOf(key);
    cache.erase(key.Path());
    // The map is ordered, so every descendant sits in one run from lower_bound("path/"). For "a/b"
    // this erases "a/b/c" and "a/b/c/d". It stops at "a/bc", which does not start with "a/b/".
    const std::string below = key.Path() + "/";
    for (auto entry = cache.lower_bound(below); entry != cache.end() && entry->first.starts_with(below);) {
        entry = cache.erase(entry);
    }
    return cache;
}

// Takes no lock; every caller here holds mutex_ before it calls this.
bool ConfigImpl::ReadValue(const ConfigKey& key, Value& value, bool afresh)
{
    auto& cache = CacheOf(key);
    // afresh drops only persistent entries, because for a volatile key the map is its only
    // storage.
    if (afresh && !key.IsVolatile()) {
        cache.erase(key.Path());
    }
    if (auto cached = cache.find(key.Path()); cached != cache.end()) {
        // A key marked kMissing answers false without asking the plug-in.
        if (cached->second.type == kMissing) {
            return false;
        }
        value = cached->second;
        return true;
    }
    // A volatile key absent from the map does not exist; nothing else is asked.
    if (key.IsVolatile()) {
        return false;
    }
    FcfgKey record = RecordOf(key);
    FcfgValue read{};
    int rc = table_->Read(handle_, &record, &read);
    // The not-found answer stays in the map until a write, CreateKey, Delete or an afresh read
    // replaces or drops it.
    if (rc == FCFG_NOT_FOUND) {
        cache[key.Path()] = Value{kMissing};
        return false;
    }
    if (rc != FCFG_OK) {
        throw TEAL::IOException(Site(398), Format("Error reading value: %s", key.ToString()));
    }
    value = Value{read.type};
    // The value is copied out of the plug-in's memory before FreeValue releases it. A null text
    // leaves the text empty.
    if (read.type == FCFG_TYPE_INT) {
        value.intValue = read.v.i;
    } else if (read.type == FCFG_TYPE_TEXT && read.v.s) {
        value.text = read.v.s;
    }
    // NONE and NODE answers are returned but not cached, so each later read asks the plug-in
    // again; GetType relies on this when it looks for a NODE.
    if (value.type != FCFG_TYPE_NONE && value.type != FCFG_TYPE_NODE) {
        cache[key.Path()] = value;
    }
    // A failure to free is only logged, because the value has already been copied.
    if (table_->FreeValue(handle_, &read) != 0) {
        syslog_printf("%s %s %d: warning: failed to destroy DLL allocated value", kFile, kRevision, 408);
    }
    return true;
}

// The plug-in is written before the map, so a refused write throws and leaves the map as it was. A
// volatile key is stored in the map only. The new value also replaces a kMissing mark.
void ConfigImpl::WriteValue(const ConfigKey& key, const Value& value)
{
    std::lock_guard lock(*mutex_);
    if (!key.IsVolatile()) {
        FcfgKey record = RecordOf(key);
        FcfgValue written{};
        written.type = value.type;
        if (value.type == FCFG_TYPE_INT) {
            written.v.i = value.intValue;
        } else {
            // Any type other than INT is handed to the plug-in as text.
            written.v.s = const_cast<char*>(value.text.c_str());
        }
        if (table_->Write(handle_, &record, &written) != 0) {
            throw TEAL::IOException(Site(224), Format("Error writing value to: %s", key.ToString()));
        }
    }
    CacheOf(key)[key.Path()] = value;
}

void ConfigImpl::SetInt(const ConfigKey& key, int value)
{
    WriteValue(key, Value{FCFG_TYPE_INT, value, {}});
}

void ConfigImpl::SetBool(const ConfigKey& key, bool value)
{
    // Stored as 1 or 0. GetBool treats any nonzero integer as true.
    WriteValue(key, Value{FCFG_TYPE_INT, value ? 1 : 0, {}});
}

void ConfigImpl::SetString(const ConfigKey& key, const std::string& value)
{
    WriteValue(key, Value{FCFG_TYPE_TEXT, 0, value});
}

// Writes a NODE value. For a volatile key this does nothing, so Exists stays false until a value
// is set.
void ConfigImpl::CreateKey(const ConfigKey& key)
{
    std::lock_guard lock(*mutex_);
    if (key.IsVolatile()) {
        return;
    }
    FcfgKey record = RecordOf(key);
    FcfgValue node{};
    node.type = FCFG_TYPE_NODE;
    if (table_->Write(handle_, &record, &node) != 0) {
        throw TEAL::IOException(Site(224), Format("Error writing value to: %s", key.ToString()));
    }
    // A key remembered as missing exists now.
    auto& cache = CacheOf(key);
    // Only a kMissing mark is removed; a cached value stays as it is.
    if (auto cached = cache.find(key.Path()); cached != cache.end() && cached->second.type == kMissing) {
        cache.erase(cached);
    }
}

void ConfigImpl::Delete(const ConfigKey& key)
{
    std::lock_guard lock(*mutex_);
    if (key.IsVolatile()) {
        return;
    }
    // GetType throws IOException when the plug-in does not have the key, so deleting a missing key
    // throws before anything is deleted.
    if (GetType(key) == FCFG_TYPE_NODE) {
        std::vector<ConfigKey> children;
        try {
            // The iterator belongs to the try block, so it is destroyed before any child is
            // deleted. Children are deleted before their parent, and mutex_ is recursive, which
            // allows these nested calls.
            auto iterator = GetIterator(key);
            while (iterator->Next()) {
                children.push_back(iterator->GetKey());
            }
        } catch (const TEAL::Exception& error) {
            throw TEAL::Exception(
                Site(317),
                (boost::format("Configuration iterator produced an error: %1%") % error.what()).str());
        }
        for (const auto& child : children) {
            Delete(child);
        }
    }
    FcfgKey record = RecordOf(key);
    if (table_->Delete(handle_, &record) != 0) {
        throw TEAL::IOException(Site(324), Format("Error deleting value: %s", key.ToString()));
    }
    // The key and everything cached below it are gone.
    ForgetSubtree(key);
}

void ConfigImpl::ReplaceChildren(const ConfigKey& key, const std::vector<TealConfig::ConfigChild>& children)
{
    std::lock_guard lock(*mutex_);
    // Without a batch function, or for a volatile key, the old key is deleted and recreated, and
    // then each child is written on its own.
    if (!batch_ || !batch_->ReplaceChildren || key.IsVolatile()) {
        if (Exists(key)) {
            Delete(key);
        }
        CreateKey(key);
        for (const TealConfig::ConfigChild& child : children) {
            const ConfigKey childKey(key, child.name);
            // A child with a number is stored as an integer, and any other child as text.
            child.number ? SetInt(childKey, *child.number) : SetString(childKey, child.text);
        }
        return;
    }
    // The records point into the children's strings, which must outlive the ReplaceChildren call.
    std::vector<FcfgChild> records(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        records[i].name = children[i].name.c_str();
        if (children[i].number) {
            records[i].value.type = FCFG_TYPE_INT;
            records[i].value.v.i = *children[i].number;
        } else {
            records[i].value.type = FCFG_TYPE_TEXT;
            records[i].value.v.s = const_cast<char*>(children[i].text.c_str());
        }
    }
    FcfgKey record = RecordOf(key);
    if (batch_->ReplaceChildren(handle_, &record, records.data(), static_cast<int32_t>(records.size())) !=
        0) {
        throw TEAL::IOException(Site(224), Format("Error writing value to: %s", key.ToString()));
    }
    // The cache below the key holds the new children only.
    auto& cache = ForgetSubtree(key);
    for (const TealConfig::ConfigChild& child : children) {
        cache[key.Path() + "/" + child.name] =
            child.number ? Value{FCFG_TYPE_INT, *child.number, {}} : Value{FCFG_TYPE_TEXT, 0, child.text};
    }
}

// A stored value of the wrong type throws WrongTypeException from IntValue, whatever
// throwIfMissing says.
int ConfigImpl::GetInt(const ConfigKey& key, bool throwIfMissing)
{
    if (const std::optional<int> value = FindInt(key)) {
        return *value;
    }
    if (throwIfMissing) {
        throw TEAL::NotFoundException(Site(433), "Key does not exist: " + key.ToString());
    }
    return 0;
}

std::optional<int> ConfigImpl::FindInt(const ConfigKey& key)
{
    return IntValue(key, false);
}

std::optional<int> ConfigImpl::FindIntAfresh(const ConfigKey& key)
{
    return IntValue(key, true);
}

std::optional<int> ConfigImpl::IntValue(const ConfigKey& key, bool afresh)
{
    std::lock_guard lock(*mutex_);
    Value value;
    if (!ReadValue(key, value, afresh)) {
        return std::nullopt;
    }
    // A key that exists with a text or NODE value throws, instead of answering nullopt.
    if (value.type != FCFG_TYPE_INT) {
        throw WrongTypeException(Site(424), (boost::format("Wrong type of key: %s, expected %i, but got %i") %
                                             key.ToString() % 1 % value.type)
                                                .str());
    }
    return value.intValue;
}

// Reads through GetInt, so a text value throws here as well.
bool ConfigImpl::GetBool(const ConfigKey& key, bool throwIfMissing)
{
    return GetInt(key, throwIfMissing) != 0;
}

// Missing: throws NotFoundException or answers "". A non-text value throws WrongTypeException.
std::string ConfigImpl::GetString(const ConfigKey& key, bool throwIfMissing)
{
    if (std::optional<std::string> value = FindString(key)) {
        return std::move(*value);
    }
    if (throwIfMissing) {
        throw TEAL::NotFoundException(Site(466), Format("Key does not exist: %s", key.ToString()));
    }
    return std::string();
}

std::optional<std::string> ConfigImpl::FindString(const ConfigKey& key)
{
    std::lock_guard lock(*mutex_);
    Value value;
    if (!ReadValue(key, value)) {
        return std::nullopt;
    }
    if (value.type != FCFG_TYPE_TEXT) {
        throw WrongTypeException(Site(457), (boost::format("Wrong type of key: %s, expected %i, but got %i") %
                                             key.ToString() % 2 % value.type)
                                                .str());
    }
    return std::move(value.text);
}

// A missing key throws IOException here, not NotFoundException.
int ConfigImpl::GetType(const ConfigKey& key)
{
    std::lock_guard lock(*mutex_);
    Value value;
    if (!ReadValue(key, value)) {
        throw TEAL::IOException(Site(480), Format("Key does not exist: %s", key.ToString()));
    }
    if (value.type < FCFG_TYPE_NONE || value.type > FCFG_TYPE_NODE) {
        throw TEAL::Exception(TEAL::ExceptionContext("Config", "$Revision: 1.3 $", 59),
                              (boost::format("Non-existing type: %i") % value.type).str());
    }
    return value.type;
}

// Takes no lock; its callers hold mutex_. line is the caller's site number, so the message names
// the caller.
int32_t ConfigImpl::Access(const ConfigKey& key, int line)
{
    FcfgKey record = RecordOf(key);
    int32_t flags = 0;
    if (table_->GetAccess(handle_, &record, &flags) != 0) {
        throw TEAL::IOException(Site(line),
                                Format("Error getting access information for: %s", key.ToString()));
    }
    return flags;
}

bool ConfigImpl::IsReadOnly(const ConfigKey& key)
{
    std::lock_guard lock(*mutex_);
    // Volatile keys are always writable.
    if (key.IsVolatile()) {
        return false;
    }
    return (Access(key, 501) & FCFG_ACCESS_WRITABLE) == 0;
}

bool ConfigImpl::Exists(const ConfigKey& key)
{
    std::lock_guard lock(*mutex_);
    if (key.IsVolatile()) {
        // Volatile keys never receive a kMissing mark, so any entry here means a stored value.
        auto& cache = CacheOf(key);
        return cache.find(key.Path()) != cache.end();
    }
    return (Access(key, 519) & FCFG_ACCESS_EXISTS) != 0;
}

std::shared_ptr<ConfigIterator> ConfigImpl::GetIterator(const ConfigKey& key)
{
    std::lock_guard lock(*mutex_);
    void* iterator = nullptr;
    if (!key.IsVolatile()) {
        FcfgKey record = RecordOf(key);
        int rc = table_->CreateIterator(handle_, &record, &iterator);
        // A key the plug-in does not have, or any volatile key, gives an iterator whose Next
        // answers false.
        if (rc == FCFG_NOT_FOUND) {
            iterator = nullptr;
        } else if (rc != FCFG_OK) {
            throw TEAL::Exception(Site(76), Format("Cannot create iterator for: %s", key.ToString()));
        }
    }
    return std::make_shared<ConfigIteratorImpl>(table_, handle_, iterator, mutex_);
}

ConfigIteratorImpl::ConfigIteratorImpl(const FormsConfigModuleV1* table, void* handle, void* pluginIterator,
                                       std::shared_ptr<std::recursive_mutex> mutex)
    : table_(table), handle_(handle), iterator_(pluginIterator), mutex_(std::move(mutex))
{
}

ConfigIteratorImpl::~ConfigIteratorImpl()
{
    std::lock_guard lock(*mutex_);
    // Under the lock, the record still held is freed first and the plug-in iterator after it.
    FreeCurrent(100);
    if (iterator_) {
        table_->FreeIterator(iterator_);
    }
}

void ConfigIteratorImpl::FreeCurrent(int line)
{
    if (holdsRecord_) {
        holdsRecord_ = false;
        if (table_->FreeKey(handle_, &record_) != 0) {
            syslog_printf("%s %s %d: warning: failed to destroy DLL allocated key", kFile, kRevision, line);
        }
        // The record is cleared so that no pointer from the freed memory is used again.
        record_ = FcfgKey{};
    }
}

bool ConfigIteratorImpl::Next()
{
    std::lock_guard lock(*mutex_);
    if (!iterator_) {
        return false;
    }
    // On the first call there is nothing to free. After the end has been reached, the record has
    // already been freed, or was never filled.
    if (started_ && !ended_) {
        FreeCurrent(119);
    }
    started_ = true;
    // Once the end is reached, every later call answers false without calling the plug-in.
    if (ended_) {
        return false;
    }
    record_ = FcfgKey{};
    int rc = table_->Next(iterator_, &record_);
    if (rc == FCFG_END) {
        ended_ = true;
        return false;
    }
    if (rc != FCFG_OK) {
        throw TEAL::Exception(Site(140), "Error during call of next");
    }
    // Set before the key is built, so a throw from ConfigKey, for example on a bad scope, still
    // leaves the record for the destructor to free.
    holdsRecord_ = true;
    // Only integer and text values go into the key; any other type becomes NoValue.
    auto type = record_.valueType == FCFG_TYPE_INT || record_.valueType == FCFG_TYPE_TEXT
                    ? static_cast<ConfigKey::ValueType>(record_.valueType)
                    : ConfigKey::NoValue;
    // key_ copies the path and the text, so it stays valid after the record is freed on the next
    // call. Assignment resets the integer value and the type, which SetValue then restores.
    key_ = ConfigKey(record_.scope, record_.path ? record_.path : "");
    key_.SetValue(type, record_.intValue,
                  record_.textValue ? std::optional<std::string>(record_.textValue) : std::nullopt);
    return true;
}

bool ConfigIteratorImpl::HasChildren()
{
    std::lock_guard lock(*mutex_);
    if (!iterator_) {
        return false;
    }
    uint8_t flag = 0;
    // The plug-in's return code is ignored. If the plug-in leaves flag unset, the answer is false.
    table_->HasChildren(iterator_, &flag);
    return flag != 0;
}

std::shared_ptr<ConfigIterator> ConfigIteratorImpl::GetChildren()
{
    std::lock_guard lock(*mutex_);
    // Unlike Next, an iterator over nothing throws here.
    if (!iterator_) {
        throw TEAL::Exception(Site(161), "Error during call of GetChildren, invalid argument.");
    }
    void* child = nullptr;
    if (table_->GetChildIterator(iterator_, &child) != 0) {
        throw TEAL::Exception(Site(168), "Error during call of GetChildren");
    }
    if (!child) {
        throw TEAL::Exception(Site(91), "Cannot create iterator.");
    }
    return std::make_shared<ConfigIteratorImpl>(table_, handle_, child, mutex_);
}

const ConfigKey& ConfigIteratorImpl::GetKey()
{
    std::lock_guard lock(*mutex_);
    if (!started_) {
        throw TEAL::PermissionException(Site(177),
                                        "Cannot call GetKey before Next have been called atleast once");
    }
    if (ended_) {
        throw TEAL::PermissionException(Site(182),
                                        "Cannot call GetKey when end of iterator have been reached");
    }
    // The reference stays valid until the next call of Next or the iterator's destruction.
    return key_;
}

} // namespace Forms
