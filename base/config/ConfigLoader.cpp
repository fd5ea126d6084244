#include "base/config/ConfigLoader.h"

#include "base/config/ConfigImpl.h"
#include "base/config/PluginOptions.h"
#include "base/errors/Exception.h"
#include "base/log/SystemLog.h"
#include "platform/ModulePath.h"
#include "platform/SharedLibrary.h"

#include <atomic>
#include <boost/format.hpp>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unicode/unistr.h>
#include <unistd.h>

using Platform::GetLibrarySymbol;
using Platform::GetModuleFilePath;
using Platform::LastErrorText;
using Platform::LoadSharedLibrary;
using Platform::SharedLibraryReference;
using SystemLog::syslog_printf;

namespace TealConfig {

namespace {

constexpr const char* kFile = "ConfigLoader";
constexpr const char* kRevision = "$Revision: 1.4 $";
constexpr const char* kDefaultName = "configuration.txt";

TEAL::ExceptionContext Site(int line)
{
    return TEAL::ExceptionContext(kFile, kRevision, line);
}

struct LoaderState
{
    std::mutex mutex;
    std::atomic<Forms::Config*> published{nullptr};
    std::unique_ptr<Forms::ConfigImpl> store;
    SharedLibraryReference library;
    std::atomic<bool> trusted{false};
    // Set by UseConfigurationFile: the one file to load, never searched for.
    std::string fixedFile;
    // What the loaded configuration came from.
    std::string loadedFile;
    std::string loadedLibrary;
    std::string loadedOptions;
};

// Never destroyed: threads still running while the process ends may use the store, and the
// plug-in must not be called after its library is gone.
LoaderState& State()
{
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never freed, on purpose
    static LoaderState* state = new LoaderState;
    return *state;
}

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// The most characters a line of the file may hold, its line end not counted.
constexpr int32_t kLineLimit = 259;

// Reads line `number` of the file into `line` without its line end; answers whether a line end
// followed it. A line longer than the limit is refused whole: a value cut at the limit would be used
// as if it had been written so (a folder named by its first part, an option after it dropped).
bool ReadLimitedLine(std::istream& file, int number, std::string& line)
{
    line.clear();
    std::getline(file, line);
    const bool ended = !file.eof();
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    const int32_t characters = icu::UnicodeString::fromUTF8(line).countChar32();
    if (characters > kLineLimit) {
        throw TEAL::IOException(Site(0), "its line " + std::to_string(number) + " holds " +
                                             std::to_string(characters) + " characters, more than the " +
                                             std::to_string(kLineLimit) + " a line may hold");
    }
    return ended;
}

bool IsFile(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

std::filesystem::path ExecutableFolder()
{
    return std::filesystem::path(GetModuleFilePath()).parent_path();
}

void CheckTrusted(const std::string& path, const char* what)
{
    if (!State().trusted) {
        return;
    }
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        return; // a missing file is reported by the step that needs it
    }
    const char* reason = nullptr;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "it is writable by group or others";
    } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        reason = "it belongs to another user";
    }
    if (reason) {
        std::string message =
            (boost::format("Refusing the %s '%s': %s, so it could be used to run code in the server.") %
             what % path % reason)
                .str();
        syslog_printf("%s %s %d: %s", kFile, kRevision, 0, message.c_str());
        throw TEAL::IOException(Site(0), message);
    }
}

// Where a relative library path was looked for, when it was found in none of the folders
// ResolvePluginPath tries ("" otherwise): the system loader's folders come last.
std::string SearchedFolders(const std::string& named, const std::string& resolved,
                            const std::string& configurationFile)
{
    const std::filesystem::path library(named);
    if (library.empty() || library.is_absolute() || resolved != named) {
        return {};
    }
    std::error_code ec;
    const std::filesystem::path beside =
        std::filesystem::absolute(std::filesystem::path(configurationFile), ec).parent_path();
    return " (looked for beside the configuration file in \"" + beside.string() +
           "\", beside the program in \"" + ExecutableFolder().string() +
           "\" and in the system's library folders)";
}

} // namespace

std::string FindConfigurationFile(const std::string& name)
{
    std::error_code ec;
    const std::filesystem::path given(name);
    const std::filesystem::path candidates[] = {
        given,
        std::filesystem::current_path(ec) / given,
        ExecutableFolder() / given,
        // The folder of the forms engine library: ours is linked into the program.
        ExecutableFolder() / given,
    };
    for (const auto& candidate : candidates) {
        if (!candidate.empty() && IsFile(candidate)) {
            return candidate.string();
        }
    }
    // Whoever starts the program learns where to put the file.
    std::string folders = "\"" + std::filesystem::current_path(ec).string() + "\"";
    if (given.is_absolute()) {
        folders = "\"" + given.parent_path().string() + "\"";
    } else if (ExecutableFolder() != std::filesystem::current_path(ec)) {
        folders += " or beside the program in \"" + ExecutableFolder().string() + "\"";
    }
    throw TEAL::Exception(Site(222), "Could not find the configuration file " + name + " in " + folders);
}

void ParseConfigurationFile(const std::string& path, std::string& libraryPath, std::string& options)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw TEAL::IOException(Site(84), (boost::format("Error opening file: %s") % path).str());
    }
    // What is missing, said as what to write (the build's own file beside the program for example).
    const char* const noLibrary =
        "its first line must name the configuration plug-in, as in \"DLL: libtealconfig.so\"";
    const char* const noOptions =
        "its second line must give the plug-in's options, as in \"Options: Shared=config\"";
    std::string line;
    bool ended = ReadLimitedLine(file, 1, line);
    // Editors on other systems begin a UTF-8 file with a byte-order mark.
    if (line.starts_with(kByteOrderMark)) {
        line.erase(0, std::strlen(kByteOrderMark));
    }
    const char* dllLabel = "DLL: ";
    if (!line.starts_with(dllLabel)) {
        throw TEAL::IOException(Site(98), noLibrary);
    }
    libraryPath = Trim(line.substr(5));
    if (!ended) {
        throw TEAL::IOException(Site(106), noOptions);
    }
    ReadLimitedLine(file, 2, line);
    const char* optionsLabel = "Options: ";
    if (!line.starts_with(optionsLabel)) {
        throw TEAL::IOException(Site(113), noOptions);
    }
    options = Trim(line.substr(9));
}

std::string ResolvePluginPath(const std::string& libraryPath, const std::string& configurationFile)
{
    std::filesystem::path library(libraryPath);
    if (library.empty() || library.is_absolute()) {
        return libraryPath;
    }
    std::error_code ec;
    std::filesystem::path configurationFolder =
        std::filesystem::absolute(std::filesystem::path(configurationFile), ec).parent_path();
    for (const auto& folder : {configurationFolder, ExecutableFolder()}) {
        std::filesystem::path candidate = (folder / library).lexically_normal();
        if (!folder.empty() && IsFile(candidate)) {
            return candidate.string();
        }
    }
    return libraryPath;
}

void LoadConfigurationPlugin(const std::string& libraryPath, const std::string& options,
                             const std::string& searched)
{
    LoaderState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.store) {
        return;
    }
    SharedLibraryReference library(LoadSharedLibrary(libraryPath));
    if (!library) {
        std::string reason = LastErrorText();
        throw TEAL::IOException(Site(157),
                                (boost::format("Failed to load configuration dll '%s' due to: %s") %
                                 libraryPath % (reason.empty() ? "No error description" : reason))
                                        .str() +
                                    searched);
    }
    auto* table = static_cast<const FormsConfigModuleV1*>(GetLibrarySymbol(library.get(), FCFG_TABLE_SYMBOL));
    if (!table) {
        throw TEAL::IOException(Site(169), (boost::format("The DLL '%s' does not export the capsule: %s") %
                                            libraryPath % FCFG_TABLE_SYMBOL)
                                               .str());
    }
    state.store = std::make_unique<Forms::ConfigImpl>(table, options);
    // Optional: a plug-in without it has lists written key by key.
    state.store->SetBatchTable(
        static_cast<const FormsConfigBatchV1*>(GetLibrarySymbol(library.get(), FCFG_BATCH_SYMBOL)));
    state.store->SetCheckTable(
        static_cast<const FormsConfigCheckV1*>(GetLibrarySymbol(library.get(), FCFG_CHECK_SYMBOL)));
    state.library = std::move(library);
    state.published = state.store.get();
}

void LoadConfiguration(const std::string& name)
{
    if (GetConfig()) {
        return;
    }
    // One loader at a time; LoadConfigurationPlugin takes the same lock for the last step, so
    // this one only keeps two threads from reading the file side by side.
    static std::mutex loading;
    std::lock_guard lock(loading);
    if (GetConfig()) {
        return;
    }
    std::string fixed;
    {
        std::lock_guard stateLock(State().mutex);
        fixed = State().fixedFile;
    }
    std::string path;
    if (name.empty() && !fixed.empty()) {
        if (!IsFile(fixed)) {
            throw TEAL::Exception(Site(222), "Could not find the configuration file " + fixed);
        }
        path = fixed;
    } else {
        path = FindConfigurationFile(name.empty() ? kDefaultName : name);
    }
    CheckTrusted(path, "configuration file");
    std::string libraryPath;
    std::string options;
    ParseConfigurationFile(path, libraryPath, options);
    const std::string named = libraryPath;
    libraryPath = ResolvePluginPath(libraryPath, path);
    CheckTrusted(libraryPath, "configuration plug-in");
    LoadConfigurationPlugin(libraryPath, options, SearchedFolders(named, libraryPath, path));
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    std::lock_guard stateLock(State().mutex);
    State().loadedFile = ec ? path : absolute.lexically_normal().string();
    State().loadedLibrary = libraryPath;
    State().loadedOptions = options;
}

void UseConfigurationFile(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    std::lock_guard lock(State().mutex);
    State().fixedFile = ec ? path : absolute.lexically_normal().string();
}

std::string ConfigurationFilePath()
{
    std::lock_guard lock(State().mutex);
    return State().loadedFile.empty() ? State().fixedFile : State().loadedFile;
}

std::vector<std::string> ConfigurationStoreFolders()
{
    std::string library;
    std::string options;
    {
        std::lock_guard lock(State().mutex);
        if (!State().store) {
            return {};
        }
        library = State().loadedLibrary;
        options = State().loadedOptions;
    }
    // Our plug-in's own reading of its options; a library the system loader found by its bare
    // name is taken to lie beside the program.
    TealConfig::OptionEnvironment environment = TealConfig::OptionEnvironment::OfProcess();
    const std::filesystem::path libraryPath(library);
    environment.libraryFolder =
        libraryPath.is_absolute() ? libraryPath.parent_path().string() : ExecutableFolder().string();
    std::string error;
    const std::optional<TealConfig::PluginOptions> parsed =
        TealConfig::ParsePluginOptions(options, environment, error);
    if (!parsed) {
        return {};
    }
    return {parsed->sharedFolder, parsed->personalFolder};
}

void CheckConfigurationStore()
{
    Forms::ConfigImpl* store = nullptr;
    {
        std::lock_guard lock(State().mutex);
        store = State().store.get();
    }
    if (store != nullptr) {
        store->CheckStore();
    }
}

Forms::Config* GetConfig()
{
    return State().published.load();
}

void SetConfigurationFilesMustBeTrusted(bool trusted)
{
    State().trusted = trusted;
}

bool ConfigurationFilesMustBeTrusted()
{
    return State().trusted;
}

void UnloadConfiguration()
{
    LoaderState& state = State();
    std::lock_guard lock(state.mutex);
    state.published = nullptr;
    state.store.reset();
    state.loadedFile.clear();
    state.loadedLibrary.clear();
    state.loadedOptions.clear();
    state.library.reset();
}

} // namespace TealConfig
