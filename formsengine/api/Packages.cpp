// Public schema package functions: records, state, removal, import, export, automatic import.
#include "base/log/SystemLog.h"
#include "formsengine/Engine.h"
#include "formsengine/book/Book.h"
#include "formsengine/book/TemplateFile.h"
#include "formsengine/catalogue/Catalogue.h"
#include "formsengine/catalogue/DefLoader.h"
#include "formsengine/packages/PackageStore.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>

using SystemLog::syslog_printf;

namespace Forms::Engine {

namespace fs = std::filesystem;

namespace {

// Set only while AutoImportConfigurationPackages runs, through AutoImportFlag, and read from any
// thread by IsAutoImportInProgress.
std::atomic<bool> g_autoImport{false};

// Scoped setter of g_autoImport: the destructor clears the flag on every way out of the scope,
// including an exception, and copying is deleted so that no copy can clear it a second time.
struct AutoImportFlag
{
    AutoImportFlag() { g_autoImport = true; }
    ~AutoImportFlag() { g_autoImport = false; }
    AutoImportFlag(const AutoImportFlag&) = delete;
    AutoImportFlag& operator=(const AutoImportFlag&) = delete;
};

// Imports every archive of the automatic import folder and moves it to done/ or failed/.
int ImportDropFolder(MtfProgress* progress)
{
    static std::mutex running; // one drop-folder pass per process at a time
    std::lock_guard guard(running);
    EngineFolders folders = CurrentFolders();
    std::error_code ec;
    // A missing folder and a failed check both give zero imported archives without an error.
    if (!fs::is_directory(folders.AutoImport(), ec)) {
        return 0;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folders.AutoImport(), ec)) {
        // Names starting with '.' are skipped, which also leaves out archives another pass has
        // already claimed under their ".importing-" name.
        if (e.is_regular_file() && e.path().extension() == ".cpk" && e.path().filename().string()[0] != '.') {
            files.push_back(e.path());
        }
    }
    // Sorting by path makes archives import in name order, whatever order the directory listing
    // gave.
    std::sort(files.begin(), files.end());
    int imported = 0;
    for (const auto& file : files) {
        // Another process may have taken the file already: claim it by renaming it first.
        fs::path claimed = file.parent_path() / (".importing-" + file.filename().string());
        // If the rename fails, for example because another process moved the file first, this pass
        // leaves that archive alone.
        fs::rename(file, claimed, ec);
        if (ec) {
            continue;
        }
        // Drop-folder imports always overwrite, and they read the archive under its claimed name.
        ImportResult r = ImportPackages(folders, claimed.string(), true, progress);
        // The outcome picks the subfolder, and the archive gets its original file name back there;
        // a failed "x.cpk" ends as failed/x.cpk.
        fs::path target = fs::path(folders.AutoImport()) / (r.failed ? "failed" : "done");
        fs::create_directories(target, ec);
        fs::rename(claimed, target / file.filename(), ec);
        // If the move fails, the claimed file is deleted instead of staying behind under its
        // hidden name, which later passes would skip.
        if (ec) {
            fs::remove(claimed, ec);
        }
        if (!r.failed) {
            ++imported;
        } else {
            syslog_printf("Engine: automatic import of %s failed: %s", file.c_str(), r.reason.c_str());
        }
    }
    // Only successful imports are counted; failures are logged instead.
    return imported;
}

// Standard template key of an export selection: "<package>:<template name><baseline>".
bool MatchesStandardKey(const std::string& key, const Cat::Package& pkg, const Cat::TemplateDecl& d)
{
    // The name and the baseline are joined with no separator: package "P", template "T" and
    // baseline "B1" give the key "P:TB1".
    return key == pkg.id + ":" + d.name + pkg.baseline;
}

} // namespace

// One PackageRecord per catalogue package, in catalogue order; the unique_ptr frees the list if a
// record throws before ownership passes to the holder.
LemcListsHolder GetAllLemcList()
{
    auto cat = Cat::CurrentCatalogue();
    auto lists = std::make_unique<LemcLists>();
    for (const auto& p : cat->packages) {
        lists->push_back(PackageRecord(*p));
    }
    return LemcListsHolder(lists.release());
}

void SaveAllLemcList(const LemcLists& lists)
{
    SavePackageStates(CurrentFolders(), lists);
}

bool ChangeLemcState(const std::string& identifier, const std::function<void(MtfMfmLmcList&)>& change)
{
    return ChangePackageState(CurrentFolders(), identifier, change);
}

void DeleteLemc(const std::string& identifier)
{
    RemovePackage(CurrentFolders(), identifier);
}

std::pair<LemcLists, bool> ImportMissionFile(MtfProgress* progress, const std::string& path, bool overwrite)
{
    ImportResult r = ImportPackages(CurrentFolders(), path, overwrite, progress);
    // The flag returned is true when the import failed.
    return {r.installed, r.failed};
}

std::vector<std::string> ExportConfigurationPackage(const std::string& file, const std::string& folder,
                                                    const std::vector<std::string>& selection,
                                                    MtfProgress* progress, bool& written)
{
    // The flag stays false on every exit that throws before the archive has been written.
    written = false;
    // Rejects names that would leave the folder or name the folder itself: empty, ".", ".." or any
    // name containing '/'.
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") {
        throw Exception(kDataError, "Engine data error: the export file name is not allowed: " + file);
    }
    auto cat = Cat::CurrentCatalogue();
    Book book(cat->folders);
    auto users = book.Entries();
    std::set<const Cat::Package*> needed;
    std::vector<std::string> missing;
    ArchiveEntries entries;
    // An unknown type, or a package marked not exportable, adds the label what to missing once and
    // gives false; otherwise the package goes into the set, so its files are added only once.
    auto need = [&](const std::string& identifier, const std::string& baseline, const std::string& what) {
        Cat::TypeRef t = cat->Find(identifier, baseline);
        if (!t || !t.package->exportable) {
            if (std::find(missing.begin(), missing.end(), what) == missing.end()) {
                missing.push_back(what);
            }
            return false;
        }
        needed.insert(t.package);
        return true;
    };
    if (progress) {
        progress->Progress(kExportFile, file.c_str());
    }
    for (const auto& sel : selection) {
        const BookEntry* user = nullptr;
        for (const auto& u : users) {
            // Each selection is first tried as a user template by number text or name, and the
            // last match in the book wins.
            if (std::to_string(u.number) == sel || u.name == sel) {
                user = &u;
            }
        }
        if (user) {
            // For a user template whose type cannot be exported, the label reported is its
            // baseline, not the selection.
            if (!need(user->identifier, user->baseline, user->baseline)) {
                continue;
            }
            MtfTemplateFile record;
            std::error_code ec;
            // A missing or unreadable template file still gives a record, with default template
            // content plus name, description and identifier.
            if (fs::exists(book.TemplatePath(user->number), ec)) {
                auto chain = ReadTemplateFile(Cat::ReadTextFile(book.TemplatePath(user->number)));
                if (chain) {
                    record.tmpl = chain->tmpl;
                }
            }
            record.name = user->name;
            record.description = user->description;
            record.tmpl.SetIdentifier(MsgId{user->identifier, user->baseline, user->BasicTemplate()});
            // The entry is named after the book number, e.g. number 7 gives "templates/7.tlt".
            entries["templates/" + std::to_string(user->number) + ".tlt"] = WriteTemplateFile(&record);
            continue;
        }
        bool found = false;
        for (const auto& p : cat->packages) {
            for (const auto& d : p->templates) {
                // One key may match templates in several packages: each exportable one is added,
                // and each other one is reported by package id.
                if (MatchesStandardKey(sel, *p, d)) {
                    found = true;
                    if (p->exportable) {
                        needed.insert(p.get());
                    } else if (std::find(missing.begin(), missing.end(), p->id) == missing.end()) {
                        missing.push_back(p->id);
                    }
                }
            }
        }
        // A selection that matches nothing is reported as given.
        if (!found && std::find(missing.begin(), missing.end(), sel) == missing.end()) {
            missing.push_back(sel);
        }
    }
    // Package files are added only after all selections are read, so each needed package is
    // written once.
    for (const Cat::Package* p : needed) {
        AddPackageFiles(*p, entries);
    }
    if (progress) {
        progress->Progress(kFinaliseExport, file.c_str());
    }
    WriteArchive((fs::path(folder) / file).string(), entries);
    // The archive is written even when some selections are missing; the caller gets them as the
    // return value.
    written = true;
    return missing;
}

void UpdateSchemasIfNeeded(MtfProgress* progress)
{
    // The drop folder is processed before the catalogue is loaded, and its count is ignored.
    ImportDropFolder(progress);
    Cat::CurrentCatalogue();
}

bool IsAutoImportInProgress()
{
    return g_autoImport.load();
}

int AutoImportConfigurationPackages(MtfProgress* progress)
{
    // Holds the flag for the whole pass.
    AutoImportFlag flag;
    try {
        // Anything thrown during the pass is logged and returned as zero imports, so the caller
        // never sees the exception.
        return ImportDropFolder(progress);
    } catch (const std::exception& e) {
        syslog_printf("Engine: automatic import failed: %s", e.what());
        return 0;
    }
}

} // namespace Forms::Engine
