// Catalogue snapshots, their loading and the type lookups.
#include "formsengine/catalogue/Catalogue.h"

#include "base/engine/EngineException.h"
#include "base/log/SystemLog.h"
#include "formsengine/catalogue/DefLoader.h"
#include "platform/AtomicFileWrite.h"
#include "platform/FileIdentity.h"
#include "platform/StaleTemporaries.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string_view>

using SystemLog::syslog_printf;

namespace Forms::Engine::Cat {

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
std::shared_ptr<const Catalogue> g_current;
// The stamp file as it was when g_current's stamp was last confirmed; while the file keeps this
// identity the stamp cannot have moved and is not read again.
std::optional<Platform::FileIdentity> g_stampIdentity;
std::atomic<std::size_t> g_stampReads{0};
std::atomic<std::size_t> g_stampChecks{0};
std::uint64_t g_generation = 0;
// The operation running on this thread (0: none) and the operation whose check g_current stands
// for: while the two are equal the stamp file is not looked at again.
std::atomic<std::uint64_t> g_calls{0};
thread_local std::uint64_t t_call = 0;
std::atomic<std::uint64_t> g_checkedCall{0};

std::string ReadStamp(const EngineFolders& f)
{
    std::error_code ec;
    if (!fs::exists(f.StampFile(), ec)) {
        return "0";
    }
    try {
        ++g_stampReads;
        return ReadTextFile(f.StampFile());
    } catch (const Exception&) {
        return "0";
    }
}

bool IsEmptyFolder(const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return true;
    }
    for (const auto& e : fs::directory_iterator(path, ec)) {
        if (e.path().filename().string()[0] != '.') {
            return false;
        }
    }
    return true;
}

// First start: copy the shipped package folders into the empty schema folder.
void InstallShipped(const EngineFolders& f)
{
    std::error_code ec;
    if (f.shipped.empty() || !fs::is_directory(f.shipped, ec) || !IsEmptyFolder(f.schema)) {
        return;
    }
    fs::create_directories(f.schema, ec);
    for (const auto& e : fs::directory_iterator(f.shipped, ec)) {
        if (!e.is_directory() || !fs::exists(e.path() / "package.def")) {
            continue;
        }
        const std::string name = e.path().filename().string();
        if (!IsSafeName(name)) {
            continue;
        }
        // Copied beside the target and renamed, so a broken copy never looks like a package.
        fs::path staging = fs::path(f.schema) / (".ship-" + name);
        fs::remove_all(staging, ec);
        fs::copy(e.path(), staging, fs::copy_options::recursive, ec);
        if (!ec) {
            fs::rename(staging, fs::path(f.schema) / name, ec);
        }
        if (ec) {
            syslog_printf("Engine: cannot install shipped package %s: %s", name.c_str(),
                          ec.message().c_str());
            fs::remove_all(staging, ec);
        }
    }
    BumpStamp(f);
}

std::shared_ptr<const Catalogue> Load(const EngineFolders& f)
{
    auto cat = std::make_shared<Catalogue>();
    cat->folders = f;
    std::error_code ec;
    std::vector<fs::path> folders;
    if (fs::is_directory(f.schema, ec)) {
        for (const auto& e : fs::directory_iterator(f.schema, ec)) {
            if (e.is_directory() && IsSafeName(e.path().filename().string())) {
                folders.push_back(e.path());
            }
        }
    }
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        try {
            auto pkg = std::make_shared<Package>(LoadPackage(folder.string()));
            if (cat->FindPackage(pkg->id)) {
                syslog_printf("Engine: package %s found twice, %s skipped", pkg->id.c_str(), folder.c_str());
                continue;
            }
            cat->packages.push_back(std::move(pkg));
        } catch (const Exception& e) {
            syslog_printf("Engine: package folder %s skipped: %s", folder.c_str(), e.what());
        }
    }
    cat->stamp = ReadStamp(f);
    cat->generation = ++g_generation;
    return cat;
}

std::string BaseOf(const std::string& basicTemplate)
{
    return basicTemplate.substr(0, basicTemplate.find('#'));
}

} // namespace

TypeRef Catalogue::Find(const std::string& identifier, const std::string& baseline) const
{
    for (const auto& p : packages) {
        if (p->baseline != baseline) {
            continue;
        }
        if (const MessageDef* m = p->FindMessage(identifier)) {
            return {p.get(), m, p->FindTemplate(identifier)};
        }
    }
    return {};
}

TypeRef Catalogue::Find(const MsgId& id) const
{
    if (!id.basicTemplate.empty() && BaseOf(id.basicTemplate) != id.identifier) {
        return {};
    }
    return Find(id.identifier, id.baseline);
}

std::vector<TypeRef> Catalogue::FindAll(const std::string& identifier, bool activeOnly) const
{
    std::vector<TypeRef> out;
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& p : packages) {
            const MessageDef* m = p->FindMessage(identifier);
            if (!m) {
                continue;
            }
            const TemplateDecl* d = p->FindTemplate(identifier);
            bool active = p->active && d && d->state == 1;
            if ((pass == 0) != active) {
                continue;
            }
            if (!active && activeOnly) {
                continue;
            }
            out.push_back({p.get(), m, d});
        }
    }
    return out;
}

const Package* Catalogue::FindPackage(const std::string& id) const
{
    for (const auto& p : packages) {
        if (p->id == id) {
            return p.get();
        }
    }
    return nullptr;
}

const Package* Catalogue::FindPackageByUrn(const std::string& urn) const
{
    for (const auto& p : packages) {
        if (!urn.empty() && p->urn == urn) {
            return p.get();
        }
    }
    return nullptr;
}

std::shared_ptr<const Catalogue> CurrentCatalogue()
{
    EngineFolders f = CurrentFolders();
    std::lock_guard lock(g_mutex);
    const bool sameFolders = g_current && g_current->folders.schema == f.schema;
    if (sameFolders && t_call != 0 && t_call == g_checkedCall) {
        return g_current;
    }
    g_checkedCall = t_call;
    ++g_stampChecks;
    // Taken before the stamp is read: a change in between shows as another identity next time.
    const std::optional<Platform::FileIdentity> identity = Platform::IdentityOf(f.StampFile());
    if (sameFolders && identity && identity == g_stampIdentity) {
        return g_current;
    }
    const auto settled = [&] { return identity && Platform::IsSettled(*identity) ? identity : std::nullopt; };
    if (sameFolders && g_current->stamp == ReadStamp(f)) {
        g_stampIdentity = settled();
        return g_current;
    }
    if (!f.shipped.empty() && IsEmptyFolder(f.schema)) {
        WriteLock write(f);
        InstallShipped(f);
    }
    // Readers take the lock too, so that no half-installed package is ever read.
    std::shared_ptr<const Catalogue> fresh;
    try {
        WriteLock write(f);
        fresh = Load(f);
    } catch (const std::system_error& e) {
        // A data folder that cannot be locked (read-only installation) is still read.
        syslog_printf("Engine: catalogue read without lock: %s", e.what());
        fresh = Load(f);
    }
    g_current = fresh;
    g_stampIdentity = settled();
    return g_current;
}

void ResetCatalogue()
{
    std::lock_guard lock(g_mutex);
    g_current.reset();
    g_stampIdentity.reset();
    g_checkedCall = 0;
}

CheckOncePerCall::CheckOncePerCall() : outer_(t_call)
{
    t_call = ++g_calls;
}

CheckOncePerCall::~CheckOncePerCall()
{
    t_call = outer_;
}

std::size_t StampFileChecks()
{
    return g_stampChecks;
}

std::size_t StampFileReads()
{
    return g_stampReads;
}

TypeRef RequireType(const Catalogue& cat, const MsgId& id)
{
    TypeRef t = cat.Find(id);
    if (!t) {
        throw Exception(kNotInstalled,
                        "The message type " + id.identifier + " (" + id.baseline +
                            ") is not installed or not active",
                        id.identifier);
    }
    return t;
}

WriteLock::WriteLock(const EngineFolders& folders)
    : lock_((fs::create_directories(folders.database), folders.LockBase()))
{
    lock_.Lock(std::chrono::microseconds::max());
}

void BumpStamp(const EngineFolders& folders)
{
    // A random part keeps stamps distinct even when an older state is restored from a copy.
    std::random_device rd;
    auto now = std::chrono::system_clock::now().time_since_epoch().count();
    WriteFileAtomically(folders.StampFile(), std::to_string(now) + "-" + std::to_string(rd()));
    g_checkedCall = 0;
}

namespace {

// The engine's data folders are the program's own: every hidden temporary in them was left by a
// write of ours. Each folder is swept at the first write into it in this process, which keeps the
// help pages (thousands of writes into one folder) from listing it again and again.
void SweepOnce(const fs::path& folder)
{
    static std::mutex mutex;
    static std::set<fs::path> swept;
    {
        const std::lock_guard lock(mutex);
        if (!swept.insert(folder).second) {
            return;
        }
    }
    Platform::RemoveStaleTemporaries(folder, [](std::string_view name) {
        return Platform::IsHiddenTemporaryName(name, [](std::string_view) { return true; });
    });
}

} // namespace

void WriteFileAtomically(const std::string& path, const std::string& content)
{
    fs::path target(path);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    SweepOnce(target.parent_path());
    if (Platform::WriteFileAtomically(target, content, 0644) != 0) {
        throw Exception(kDataError, "Engine data error: cannot write " + path);
    }
}

} // namespace Forms::Engine::Cat
