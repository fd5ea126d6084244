// Schema package store.
#include "formsengine/packages/PackageStore.h"

#include "base/log/SystemLog.h"
#include "formsengine/Engine.h"
#include "formsengine/catalogue/Catalogue.h"
#include "formsengine/catalogue/DefLexer.h"
#include "formsengine/catalogue/DefLoader.h"
#include "platform/StaleTemporaries.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string_view>

using SystemLog::syslog_printf;

namespace Forms::Engine {

namespace fs = std::filesystem;

namespace {

// Progress reports are optional: a null progress makes every report a no-op.
void Report(MtfProgress* progress, int step, const std::string& text)
{
    if (progress) {
        progress->Progress(step, text.c_str());
    }
}

// Two random_device values written as decimal digits, so the ".tmp-", ".old-" and ".del-" names
// built from it hold only digits after their prefix, which is what IsStagingFolderName accepts.
std::string RandomSuffix()
{
    std::random_device rd;
    return std::to_string(rd()) + std::to_string(rd());
}

// ".tmp-" and the digits of RandomSuffix: a folder an import stages a package in.
bool IsStagingFolderName(std::string_view name)
{
    constexpr std::string_view kPrefix = ".tmp-";
    // ".tmp-" alone, or a name with any non-digit after it such as ".tmp-12a", is not a staging
    // folder, so the sweep leaves it in place. The ".old-" and ".del-" folders are never matched
    // either.
    if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) {
        return false;
    }
    return std::all_of(name.begin() + kPrefix.size(), name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// A folder that is removed when it was not handed over.
class TempFolder
{
public:
    // create_directories throws filesystem_error on failure, and ImportPackages catches it as a
    // failed import.
    explicit TempFolder(const std::string& path) : path_(path) { fs::create_directories(path_); }
    // Errors during removal are swallowed through the error_code. After Release the path is empty
    // and nothing is removed.
    ~TempFolder()
    {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    // Copying is deleted so that exactly one owner removes the folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    void Release() { path_.clear(); }

private:
    std::string path_;
};

// The stream state is checked once after the write, so a failed open and a failed write both end
// in the throw.
void WritePlain(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw Exception(kDataError, "Engine data error: cannot write " + path);
    }
}

// One package during an import. folder is its staging copy, id is the folder name it came under
// and is installed as, and package is what LoadPackage read from the staging copy.
struct Staged
{
    std::unique_ptr<TempFolder> folder;
    std::string id;
    std::shared_ptr<Cat::Package> package;
};

std::string StateText(const MtfMfmLmcList& rec)
{
    // Only the value 2, which PackageRecord gives an inactive package, is written "no"; any other
    // value is written "yes".
    std::string text = "# Package state, written by the engine.\nactive " +
                       std::string(rec.active == 2 ? "no" : "yes") + "\n";
    for (const auto& t : rec.templates) {
        if (!t) {
            continue;
        }
        // A template is named by its identifier, or by its template name when the identifier is
        // empty. prepare is written N only for 'N' and Y for anything else, and an empty date is
        // written "0".
        std::string id = t->identifier.empty() ? t->templateName : t->identifier;
        text += "template " + Cat::QuoteDef(id) + " state=" + std::to_string(t->state) +
                " prepare=" + std::string(1, t->prepare == 'N' ? 'N' : 'Y') +
                " sdate=" + Cat::QuoteDef(t->startDate.empty() ? "0" : t->startDate) +
                " edate=" + Cat::QuoteDef(t->endDate.empty() ? "0" : t->endDate) +
                " classification=" + std::to_string(t->classification) + "\n";
    }
    return text;
}

// Installs staged packages under the lock; returns the records of those installed.
std::vector<std::shared_ptr<MtfMfmLmcList>> Install(const EngineFolders& folders,
                                                    std::map<std::string, Staged>& staged, bool overwrite)
{
    std::vector<std::shared_ptr<MtfMfmLmcList>> installed;
    // The lock is held for the whole loop and the stamp bump, so readers see either the old
    // packages or all of this batch.
    Cat::WriteLock lock(folders);
    for (auto& [id, s] : staged) {
        fs::path target = fs::path(folders.schema) / s.id;
        std::error_code ec;
        bool exists = fs::exists(target, ec);
        // Without overwrite, an installed package is left alone. Its staging folder is never
        // released, so its TempFolder removes it when the staged map goes.
        if (exists && !overwrite) {
            continue;
        }
        if (exists) {
            // The old package's state carries over; state of templates that are gone is ignored.
            if (fs::exists(target / "state.def") && !fs::exists(fs::path(s.folder->Path()) / "state.def")) {
                // A state.def shipped inside the staged package wins; the installed one is copied
                // in only when the staged copy has none.
                fs::copy_file(target / "state.def", fs::path(s.folder->Path()) / "state.def", ec);
            }
            // The old package is moved aside first to free the target name. If the new one then
            // cannot be moved in, the old one is renamed back before the throw.
            fs::path old = fs::path(folders.schema) / (".old-" + RandomSuffix());
            fs::rename(target, old, ec);
            if (ec) {
                throw Exception(kDataError, "Engine data error: cannot replace package " + s.id);
            }
            fs::rename(s.folder->Path(), target, ec);
            if (ec) {
                fs::rename(old, target, ec);
                throw Exception(kDataError, "Engine data error: cannot replace package " + s.id);
            }
            fs::remove_all(old, ec);
        } else {
            fs::rename(s.folder->Path(), target, ec);
            if (ec) {
                throw Exception(kDataError, "Engine data error: cannot install package " + s.id);
            }
        }
        // Release happens only after the rename has succeeded, so a folder that never reached the
        // store is still removed by its TempFolder.
        s.folder->Release();
        // The record is read from the installed folder, so it already holds any carried-over
        // state.
        installed.push_back(PackageRecord(Cat::LoadPackage(target.string())));
    }
    // The stamp is bumped once after the loop, even when every package was skipped.
    Cat::BumpStamp(folders);
    return installed;
}

// The package's user templates join the book as new templates, as a template file import does:
// an import never replaces a template, and a name in use gets a number appended.
void ImportTemplates(const std::string& text)
{
    // Each text that reaches here was already parsed once by ImportPackages' check, before
    // anything was installed.
    auto chain = ParseTemplate(text);
    std::vector<BookChange> batch;
    for (MtfTemplateFile* r = chain.Get(); r; r = r->next) {
        const MsgId& id = r->tmpl.GetIdentifier();
        batch.push_back({BookChange::Kind::Add, TemplateId{id.identifier, id.baseline, id.basicTemplate, 0},
                         r->name, r->description, std::make_shared<MtfTemplate>(r->tmpl)});
    }
    // A change that fails is only logged, so the packages already installed stay installed and the
    // import still counts as done.
    for (const BookFailure& failure : ApplyTemplateBookChanges(batch).failures) {
        syslog_printf("Engine: a template of the package was not added: %s", failure.reason.c_str());
    }
}

} // namespace

std::shared_ptr<MtfMfmLmcList> PackageRecord(const Cat::Package& pkg)
{
    // active true gives 1 and false gives 2, the value StateText writes as "no"; each template
    // entry takes the package's baseline.
    auto rec = std::make_shared<MtfMfmLmcList>();
    rec->identifier = pkg.id;
    rec->name = pkg.name;
    rec->version = pkg.version;
    rec->comment = pkg.comment;
    rec->active = pkg.active ? 1 : 2;
    for (const auto& d : pkg.templates) {
        auto t = std::make_shared<LmcTemplateEntry>();
        t->baseline = pkg.baseline;
        t->templateName = d.name;
        t->state = static_cast<std::uint8_t>(d.state);
        t->prepare = static_cast<unsigned char>(d.prepare);
        t->startDate = d.startDate;
        t->endDate = d.endDate;
        t->classification = d.classification;
        t->identifier = d.identifier;
        rec->templates.push_back(std::move(t));
    }
    return rec;
}

ImportResult ImportPackages(const EngineFolders& folders, const std::string& path, bool overwrite,
                            MtfProgress* progress)
{
    ImportResult result;
    std::error_code ec;
    fs::create_directories(folders.schema, ec);
    // Staging folders of imports killed part way.
    Platform::RemoveStaleTemporaries(folders.schema, IsStagingFolderName);
    // Extensions count in any case: "PACKAGE.CPK" is a package too.
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Maps folder name to its staging. The map is destroyed on every return, which removes each
    // staging folder that Install did not release.
    std::map<std::string, Staged> staged;
    std::vector<std::string> templateFiles;
    try {
        Report(progress, kLoadFile, path);
        // The folder test comes before the extension test, so a folder named "x.cpk" is imported
        // as a package folder. Only its regular files with safe names are copied; subfolders are
        // not.
        if (fs::is_directory(path, ec)) {
            if (!fs::exists(fs::path(path) / "package.def")) {
                throw Exception(kDataError, "The folder holds no package: " + path);
            }
            Staged& s = staged[fs::path(path).filename().string()];
            s.id = fs::path(path).filename().string();
            s.folder = std::make_unique<TempFolder>(folders.schema + "/.tmp-" + RandomSuffix());
            for (const auto& e : fs::directory_iterator(path)) {
                std::string name = e.path().filename().string();
                if (!e.is_regular_file() || !Cat::IsSafeName(name)) {
                    continue;
                }
                fs::copy_file(e.path(), fs::path(s.folder->Path()) / name);
            }
        } else if (ext == ".cpk") {
            Report(progress, kUnpacking, path);
            ArchiveEntries entries = ReadArchive(path);
            for (const auto& [name, content] : entries) {
                // ReadArchive allows at most two parts per path, so file is a single name.
                // "pkg/package.def" is staged into pkg's staging folder, while a top-level
                // "readme.txt" refuses the whole archive.
                std::size_t slash = name.find('/');
                if (slash == std::string::npos) {
                    throw Exception(kDataError,
                                    "The package file cannot be used: entry outside a folder: " + name);
                }
                std::string top = name.substr(0, slash);
                std::string file = name.substr(slash + 1);
                // Files under "templates/" are template texts rather than a package; they are kept
                // for the check below and for the template import.
                if (top == "templates") {
                    templateFiles.push_back(content);
                    continue;
                }
                Staged& s = staged[top];
                if (!s.folder) {
                    s.id = top;
                    s.folder = std::make_unique<TempFolder>(folders.schema + "/.tmp-" + RandomSuffix());
                }
                WritePlain(s.folder->Path() + "/" + file, content);
            }
        } else if (ext == ".tlt") {
            templateFiles.push_back(Cat::ReadTextFile(path));
        } else {
            // An unknown extension fails without an exception, so nothing is logged and nothing
            // has been staged.
            result.failed = true;
            result.reason = "not a package file: " + path;
            return result;
        }
        Report(progress, kAnalysing, path);
        for (auto& [id, s] : staged) {
            auto pkg = std::make_shared<Cat::Package>(Cat::LoadPackage(s.folder->Path()));
            // A package must carry its folder's name: folder "pkg" holding a package whose id is
            // "other" is refused, because Install places it at schema/<folder name>.
            if (pkg->id != s.id) {
                throw Exception(kDataError, "The package file cannot be used: folder " + s.id +
                                                " holds package " + pkg->id);
            }
            s.package = pkg;
        }
        // Every template file must read, and name a type that is installed or comes with the
        // archive, before anything is installed.
        auto current = Cat::CurrentCatalogue();
        for (const auto& t : templateFiles) {
            auto chain = ParseTemplate(t);
            for (MtfTemplateFile* r = chain.Get(); r; r = r->next) {
                const MsgId& id = r->tmpl.GetIdentifier();
                // A template's type counts as known when the current catalogue has it, or when a
                // staged package of the same baseline defines that message.
                bool known = static_cast<bool>(current->Find(id.identifier, id.baseline));
                for (const auto& [pid, st] : staged) {
                    known = known ||
                            (st.package->baseline == id.baseline && st.package->FindMessage(id.identifier));
                }
                if (!known) {
                    throw Exception(kDataError, "The package file cannot be used: template " + r->name +
                                                    " needs the message type " + id.identifier + " (" +
                                                    id.baseline + ")");
                }
            }
        }
        Report(progress, kImporting, path);
        // Every check runs before this call, so a refusal found above leaves the installed
        // packages untouched.
        result.installed = Install(folders, staged, overwrite);
    } catch (const Exception& e) {
        syslog_printf("Engine: import of %s refused: %s", path.c_str(), e.what());
        result.failed = true;
        result.reason = e.what();
        result.installed.clear();
        return result;
    } catch (const fs::filesystem_error& e) {
        syslog_printf("Engine: import of %s failed: %s", path.c_str(), e.what());
        result.failed = true;
        result.reason = e.what();
        result.installed.clear();
        return result;
    }
    Report(progress, kWriteData, path);
    // Templates are added only after their packages are installed, so a type that came with the
    // archive is in place for them.
    for (const auto& t : templateFiles) {
        ImportTemplates(t);
    }
    return result;
}

// Skips null records, unsafe identifiers and folders without package.def. The stamp is bumped only
// when at least one state file was written.
void SavePackageStates(const EngineFolders& folders,
                       const std::vector<std::shared_ptr<MtfMfmLmcList>>& records)
{
    Cat::WriteLock lock(folders);
    bool changed = false;
    for (const auto& rec : records) {
        if (!rec || !Cat::IsSafeName(rec->identifier)) {
            continue;
        }
        fs::path folder = fs::path(folders.schema) / rec->identifier;
        if (!fs::exists(folder / "package.def")) {
            continue;
        }
        Cat::WriteFileAtomically((folder / "state.def").string(), StateText(*rec));
        changed = true;
    }
    if (changed) {
        Cat::BumpStamp(folders);
    }
}

// Returns false for an unsafe id or a folder without package.def, and true once the changed state
// is written.
bool ChangePackageState(const EngineFolders& folders, const std::string& id,
                        const std::function<void(MtfMfmLmcList&)>& change)
{
    if (!Cat::IsSafeName(id)) {
        return false;
    }
    Cat::WriteLock lock(folders);
    const fs::path folder = fs::path(folders.schema) / id;
    if (!fs::exists(folder / "package.def")) {
        return false;
    }
    // The record is built from the package on disk while the lock is held, so change starts from
    // the current state and no other writer can interleave.
    const std::shared_ptr<MtfMfmLmcList> record = PackageRecord(Cat::LoadPackage(folder.string()));
    change(*record);
    Cat::WriteFileAtomically((folder / "state.def").string(), StateText(*record));
    Cat::BumpStamp(folders);
    return true;
}

void RemovePackage(const EngineFolders& folders, const std::string& id)
{
    // An unsafe id or a missing folder does nothing; only a failed rename throws.
    if (!Cat::IsSafeName(id)) {
        return;
    }
    Cat::WriteLock lock(folders);
    fs::path folder = fs::path(folders.schema) / id;
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        return;
    }
    // The package is first renamed to a ".del-" name so it leaves the store in one step. Errors
    // from remove_all are then ignored, leaving at most that folder behind.
    fs::path gone = fs::path(folders.schema) / (".del-" + RandomSuffix());
    fs::rename(folder, gone, ec);
    if (ec) {
        throw Exception(kDataError, "Engine data error: cannot remove package " + id);
    }
    fs::remove_all(gone, ec);
    Cat::BumpStamp(folders);
}

// Adds each regular, safely named file as "<id>/<name>", the two-part layout that ReadArchive
// accepts and ImportPackages splits by folder. state.def is left out, so an import that replaces
// the package keeps the installed state.
void AddPackageFiles(const Cat::Package& pkg, ArchiveEntries& entries)
{
    for (const auto& e : fs::directory_iterator(pkg.folder)) {
        std::string name = e.path().filename().string();
        if (e.is_regular_file() && Cat::IsSafeName(name) && name != "state.def") {
            entries[pkg.id + "/" + name] = Cat::ReadTextFile(e.path().string());
        }
    }
}

} // namespace Forms::Engine
