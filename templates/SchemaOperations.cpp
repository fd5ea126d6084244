#include "templates/SchemaOperations.h"

#include "proxy/json/ProxyError.h"
#include "base/config/ConfigFacade.h"
#include "base/text/CodePage.h"
#include "proxy/FileAccess.h"
#include "proxy/InstallationChanges.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "templates/Arguments.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>

using TealConfig::GetFileName;
using TealConfig::PathFileName;
using TextConversion::CodePageToUtf8;

namespace TealProxy::Templates {

namespace FE = Forms::Engine;
namespace fs = std::filesystem;
using ProxyFunctions::ProxyContext;

namespace {

// The states of a schema package's template entry (LmcTemplateEntry::state).
constexpr std::uint8_t kTemplateActive = 1;
constexpr std::uint8_t kTemplateInactive = 2;
constexpr std::uint8_t kTemplateHidden = 3; // deleted by the browser: listed nowhere

// The prepare values of a package's template entry.
constexpr int kPrepareYes = 'Y';
constexpr int kPrepareNo = 'N';

int DateNumber(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

JsonUtil::Value PackageJson(const FE::MtfMfmLmcList& package, int index)
{
    JsonUtil::Value object = JsonUtil::Value::object();
    JsonUtil::SetInt(object, "lemcListIndex", index);
    JsonUtil::SetString(object, "name", package.name);
    JsonUtil::SetString(object, "version", package.version);
    JsonUtil::SetString(object, "identifier", package.identifier);
    JsonUtil::SetString(object, "helpFiles", "");
    JsonUtil::SetString(object, "comment", package.comment);
    JsonUtil::SetBool(object, "active", package.active == 1);
    JsonUtil::Value& templates = JsonUtil::AddNode(object, "templates", JsonUtil::NodeKind::Array);
    int position = 0;
    for (const auto& entry : package.templates) {
        JsonUtil::Value t = JsonUtil::Value::object();
        JsonUtil::SetInt(t, "treeListIndex", position++);
        JsonUtil::SetString(t, "template", entry->templateName);
        JsonUtil::SetString(t, "baseline", entry->baseline);
        JsonUtil::SetInt(t, "classification", entry->classification);
        JsonUtil::SetInt(t, "sdate", DateNumber(entry->startDate));
        JsonUtil::SetInt(t, "edate", DateNumber(entry->endDate));
        JsonUtil::SetBool(t, "prepare", (entry->prepare & 0xff) == kPrepareYes);
        JsonUtil::SetBool(t, "active", entry->state == kTemplateActive);
        templates.push_back(std::move(t));
    }
    return object;
}

// "schemas" with the holder's packages from position `from` on.
std::string SchemaListText(const FE::LemcLists& packages, std::size_t from)
{
    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::Value& schemas = JsonUtil::AddNode(result, "schemas", JsonUtil::NodeKind::Array);
    for (std::size_t i = from; i < packages.size(); ++i) {
        if (packages[i]) {
            schemas.push_back(PackageJson(*packages[i], static_cast<int>(i)));
        }
    }
    return JsonUtil::Write(result);
}

void LoadHolderIfEmpty(ProxyContext& context)
{
    if (!context.SharedLemcLists()) {
        context.SharedLemcLists() = FE::GetAllLemcList();
    }
}

// Puts the imported packages into the holder and lists them under their holder positions: a
// package already listed takes the place of its record (its browser index stays), a new one is
// appended.
std::string AppendSchemaListJson(ProxyContext& context, const FE::LemcLists& imported)
{
    FE::LemcLists& packages = *context.SharedLemcLists();
    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::Value& schemas = JsonUtil::AddNode(result, "schemas", JsonUtil::NodeKind::Array);
    for (const auto& package : imported) {
        auto slot = std::find_if(packages.begin(), packages.end(), [&](const auto& listed) {
            return listed && listed->identifier == package->identifier;
        });
        if (slot == packages.end()) {
            slot = packages.insert(packages.end(), package);
        } else {
            *slot = package;
        }
        schemas.push_back(PackageJson(**slot, static_cast<int>(slot - packages.begin())));
    }
    return JsonUtil::Write(result);
}

// Runs an import step, turning file-system errors into 50014 and engine errors into their reply.
template <typename Step>
std::string Guarded(Step step)
{
    try {
        return step();
    } catch (const fs::filesystem_error& e) {
        ThrowProxyError(ErrorCode::kFileOperation, PathFileName(e.path1()));
    } catch (const FE::Exception& e) {
        ThrowEngineError(e);
    }
}

std::string GetAllSchemas(ProxyContext& context, const std::string& /*arguments*/)
{
    ProxyFunctions::ProxyProgressSpinner spinner(context);
    FE::UpdateSchemasIfNeeded(&spinner);
    context.SharedLemcLists() = FE::GetAllLemcList();
    return SchemaListText(*context.SharedLemcLists(), 0);
}

std::string ImportSchema(ProxyContext& context, const std::string& arguments)
{
    const JsonUtil::Value args = JsonUtil::Parse(arguments);
    if (!args.is_object()) {
        return "{}";
    }
    const std::string path = JsonUtil::RequiredString(args, "path", "ImportSchema", __LINE__);
    std::string fullPath;
    bool packageImport = true;
    if (JsonUtil::HasMember(args, "file")) {
        fullPath = JoinPaths(context.HomeFolder(), path, JsonUtil::GetString(args, "file", ""));
        std::string extension = fs::path(fullPath).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        packageImport = extension == ".cpk";
    } else {
        fullPath = JoinPaths(context.HomeFolder(), "", path);
    }
    ProxyFunctions::CheckPathTraversal(fullPath);
    ProxyFunctions::RequireInstallationChangesAllowed("importSchema");
    const bool overWrite = JsonUtil::GetBool(args, "overWrite", true);
    if (fullPath.empty()) {
        return "{}";
    }
    return Guarded([&] {
        LoadHolderIfEmpty(context);
        ProxyFunctions::ProxyProgressSpinner spinner(context);
        const auto [imported, failed] = FE::ImportMissionFile(&spinner, fullPath, overWrite);
        if (failed) {
            ThrowProxyError(ErrorCode::kImportFailed, GetFileName(fullPath));
        }
        if (imported.empty() && packageImport && overWrite) {
            ThrowProxyError(ErrorCode::kSchemaCommit, "");
        }
        return AppendSchemaListJson(context, imported);
    });
}

// Removes the uploaded package on every way out, so a later call never imports a stale upload.
class UploadedPackage
{
public:
    explicit UploadedPackage(fs::path path) : path_(std::move(path)) {}
    UploadedPackage(const UploadedPackage&) = delete;
    UploadedPackage& operator=(const UploadedPackage&) = delete;
    ~UploadedPackage()
    {
        std::error_code ignored; // removed already on the normal way, where a failure is reported
        fs::remove(path_, ignored);
    }
    const fs::path& Path() const { return path_; }
    // The removal whose failure the caller reports.
    void Remove() const { fs::remove(path_); }

private:
    fs::path path_;
};

std::string ImportConfigPackage(ProxyContext& context, const std::string& arguments)
{
    const UploadedPackage upload(context.TempSessionDir() / "tempImport.cpk");
    ProxyFunctions::RequireInstallationChangesAllowed("importConfigPackage");
    const JsonUtil::Value args = JsonUtil::Parse(arguments);
    if (!fs::exists(upload.Path()) || !args.is_object()) {
        ThrowProxyError(ErrorCode::kSchemaCommit, "");
    }
    return Guarded([&] {
        LoadHolderIfEmpty(context);
        ProxyFunctions::ProxyProgressSpinner spinner(context);
        const auto [imported, failed] = FE::ImportMissionFile(&spinner, upload.Path().string(), true);
        upload.Remove();
        if (failed) {
            ThrowProxyError(ErrorCode::kImportFailed, PathFileName(upload.Path()));
        }
        return AppendSchemaListJson(context, imported);
    });
}

struct TemplateUpdate
{
    int index = 0;
    std::string startDate;
    std::string endDate;
    bool prepare = false;
    bool active = false;
};

struct PackageUpdate
{
    int index = 0;
    bool active = false;
    std::vector<TemplateUpdate> templates;
};

bool RequiredBool(const JsonUtil::Value& object, const char* name, int line)
{
    return JsonUtil::RequiredBool(object, name, "SchemaOk", line);
}

int RequiredInt(const JsonUtil::Value& object, const char* name, int line)
{
    return JsonUtil::RequiredInt(object, name, "SchemaOk", line);
}

std::vector<PackageUpdate> ReadUpdates(const JsonUtil::Value& args)
{
    std::vector<PackageUpdate> updates;
    for (const JsonUtil::Value& p :
         JsonUtil::RequiredObjectArray(args, "updatedSchemas", "SchemaOk", __LINE__)) {
        PackageUpdate update;
        update.index = RequiredInt(p, "lemcListIndex", __LINE__);
        update.active = RequiredBool(p, "active", __LINE__);
        for (const JsonUtil::Value& t :
             JsonUtil::RequiredObjectArray(p, "updatedTemplates", "SchemaOk", __LINE__)) {
            TemplateUpdate tu;
            tu.index = RequiredInt(t, "treeListIndex", __LINE__);
            tu.startDate = std::to_string(RequiredInt(t, "sdate", __LINE__));
            tu.endDate = std::to_string(RequiredInt(t, "edate", __LINE__));
            tu.prepare = RequiredBool(t, "prepare", __LINE__);
            tu.active = RequiredBool(t, "active", __LINE__);
            update.templates.push_back(std::move(tu));
        }
        updates.push_back(std::move(update));
    }
    return updates;
}

// The package at a browser index, or null for an index outside the holder or an emptied slot.
FE::MtfMfmLmcList* PackageAt(ProxyContext& context, int index)
{
    if (!context.SharedLemcLists() || index < 0) {
        return nullptr;
    }
    FE::LemcLists& packages = *context.SharedLemcLists();
    return static_cast<std::size_t>(index) < packages.size() ? packages[static_cast<std::size_t>(index)].get()
                                                             : nullptr;
}

// The browser's changes to one package: what differs from the record it was shown, each field on
// its own, so that a commit never writes back a value it did not change.
struct PackageChange
{
    std::optional<std::uint8_t> active;
    struct Template
    {
        std::string key; // as the state file names it: the entry's identifier, else its name
        std::optional<std::string> startDate;
        std::optional<std::string> endDate;
        std::optional<int> prepare;
        std::optional<std::uint8_t> state;
    };
    std::vector<Template> templates;
};

std::string StateKey(const FE::LmcTemplateEntry& entry)
{
    return entry.identifier.empty() ? entry.templateName : entry.identifier;
}

// Compares the update with the shown record and brings the record up to date with it.
PackageChange ChangeOf(FE::MtfMfmLmcList& shown, const PackageUpdate& update)
{
    PackageChange change;
    const std::uint8_t active = update.active ? 1 : 2;
    if (shown.active != active) {
        change.active = shown.active = active;
    }
    for (const TemplateUpdate& tu : update.templates) {
        if (tu.index < 0 || static_cast<std::size_t>(tu.index) >= shown.templates.size()) {
            continue;
        }
        FE::LmcTemplateEntry& entry = *shown.templates[static_cast<std::size_t>(tu.index)];
        PackageChange::Template t{StateKey(entry), {}, {}, {}, {}};
        if (DateNumber(entry.startDate) != DateNumber(tu.startDate)) {
            t.startDate = entry.startDate = tu.startDate;
        }
        if (DateNumber(entry.endDate) != DateNumber(tu.endDate)) {
            t.endDate = entry.endDate = tu.endDate;
        }
        const int prepare = tu.prepare ? kPrepareYes : kPrepareNo;
        if ((entry.prepare & 0xff) != prepare) {
            t.prepare = entry.prepare = prepare;
        }
        const std::uint8_t state = tu.active ? kTemplateActive : kTemplateInactive;
        if (entry.state != state) {
            t.state = entry.state = state;
        }
        if (t.startDate || t.endDate || t.prepare || t.state) {
            change.templates.push_back(std::move(t));
        }
    }
    return change;
}

void Apply(const PackageChange& change, FE::MtfMfmLmcList& fresh)
{
    if (change.active) {
        fresh.active = *change.active;
    }
    for (const PackageChange::Template& t : change.templates) {
        for (const auto& entry : fresh.templates) {
            if (!entry || StateKey(*entry) != t.key) {
                continue;
            }
            entry->startDate = t.startDate.value_or(entry->startDate);
            entry->endDate = t.endDate.value_or(entry->endDate);
            entry->prepare = t.prepare.value_or(entry->prepare);
            entry->state = t.state.value_or(entry->state);
        }
    }
}

// Only the changes the browser made are stored, each into the package's record as the engine
// holds it at that moment (read under the engine's lock): what another session committed since
// this one listed the packages stays. A change to a package another session has removed meanwhile
// cannot be stored: the others are, and the answer is error 50011 naming each one left out.
std::string CommitSchemas(ProxyContext& context, const std::string& arguments)
{
    const ObjectArguments read = ReadObjectArguments(arguments, "{}");
    if (!read.object) {
        return read.reply;
    }
    const JsonUtil::Value& args = *read.object;
    ProxyFunctions::RequireInstallationChangesAllowed("commitSchemas");
    const std::vector<PackageUpdate> updates = ReadUpdates(args);
    std::vector<int> deleted;
    for (const JsonUtil::Value& d :
         JsonUtil::RequiredObjectArray(args, "deletedSchemas", "SchemaOk", __LINE__)) {
        deleted.push_back(RequiredInt(d, "lemcListIndex", __LINE__));
    }
    std::string leftOut;
    for (const PackageUpdate& update : updates) {
        FE::MtfMfmLmcList* package = PackageAt(context, update.index);
        if (!package) {
            continue;
        }
        const PackageChange change = ChangeOf(*package, update);
        if ((change.active || !change.templates.empty()) &&
            !FE::ChangeLemcState(package->identifier,
                                 [&](FE::MtfMfmLmcList& fresh) { Apply(change, fresh); })) {
            leftOut +=
                (leftOut.empty() ? "" : "; ") + package->identifier + ": the package is no longer installed";
            // Gone for this session too: its slot is emptied as a delete empties it.
            (*context.SharedLemcLists())[static_cast<std::size_t>(update.index)].reset();
        }
    }
    for (int index : deleted) {
        if (const FE::MtfMfmLmcList* package = PackageAt(context, index)) {
            FE::DeleteLemc(package->identifier);
            // The slot stays so that later indexes keep their meaning; saves pass over it.
            (*context.SharedLemcLists())[static_cast<std::size_t>(index)].reset();
        }
    }
    if (!leftOut.empty()) {
        ThrowProxyError(ErrorCode::kTemplateOperation, "not made: " + leftOut);
    }
    return "{}";
}

std::string TemplateKey(const FE::MtfMfmLmcList& package, const FE::LmcTemplateEntry& entry)
{
    const std::string& id = entry.identifier.empty() ? package.identifier : entry.identifier;
    return CodePageToUtf8(id + ":" + entry.templateName + entry.baseline);
}

// One template entry's new values by its key: "useForCreation" and "activeBaseline" of the
// changed values, a deleted entry's state 3.
struct EntryChange
{
    std::optional<int> prepare;
    std::optional<std::uint8_t> state;
};
using EntryChanges = std::map<std::string, EntryChange>;

// The member when it is present, which must be an object.
const JsonUtil::Value* ObjectMember(const JsonUtil::Value& args, const char* name)
{
    if (!JsonUtil::HasMember(args, name)) {
        return nullptr;
    }
    const JsonUtil::Value& value = JsonUtil::GetMemberConst(args, name, "NewFormList", __LINE__);
    if (!value.is_object()) {
        JsonUtil::ThrowBadArgument(name);
    }
    return &value;
}

// Every argument is read (and refused when of the wrong kind) before anything is stored.
EntryChanges ReadEntryChanges(const JsonUtil::Value& args)
{
    EntryChanges changes;
    if (const JsonUtil::Value* changed = ObjectMember(args, "changedValues")) {
        for (const auto& [key, values] : changed->items()) {
            if (!values.is_object()) {
                JsonUtil::ThrowBadArgument("changedValues");
            }
            EntryChange& change = changes[key];
            if (JsonUtil::HasMember(values, "useForCreation")) {
                change.prepare =
                    JsonUtil::GetBool(values, "useForCreation", false) ? kPrepareYes : kPrepareNo;
            }
            if (JsonUtil::HasMember(values, "activeBaseline")) {
                change.state =
                    JsonUtil::GetBool(values, "activeBaseline", false) ? kTemplateActive : kTemplateInactive;
            }
        }
    }
    if (const JsonUtil::Value* deleted = ObjectMember(args, "deletedValues")) {
        for (const auto& [key, value] : deleted->items()) {
            changes[key].state = kTemplateHidden;
        }
    }
    return changes;
}

bool AllDeleted(const FE::MtfMfmLmcList& package)
{
    return std::all_of(package.templates.begin(), package.templates.end(),
                       [](const auto& entry) { return entry->state == kTemplateHidden; });
}

// Each package's changed entries are stored into its record read afresh under the engine's lock,
// so a value this call does not change is never written back from an older reading. A package
// whose every entry is deleted goes, when its identifier is a number (a package of the user's).
std::string ApplySchemaChanges(ProxyContext& /*context*/, const std::string& arguments)
{
    const ObjectArguments read = ReadObjectArguments(arguments, "");
    if (!read.object) {
        return read.reply;
    }
    const JsonUtil::Value& args = *read.object;
    ProxyFunctions::RequireInstallationChangesAllowed("applySchemaChanges");
    const EntryChanges changes = ReadEntryChanges(args);
    const FE::LemcListsHolder packages = FE::GetAllLemcList();
    for (const auto& package : *packages) {
        const bool touched =
            std::any_of(package->templates.begin(), package->templates.end(),
                        [&](const auto& entry) { return changes.count(TemplateKey(*package, *entry)) != 0; });
        bool allDeleted = AllDeleted(*package);
        if (touched) {
            (void)FE::ChangeLemcState(package->identifier, [&](FE::MtfMfmLmcList& fresh) {
                for (const auto& entry : fresh.templates) {
                    const auto found = changes.find(TemplateKey(fresh, *entry));
                    if (found != changes.end()) {
                        entry->prepare = found->second.prepare.value_or(entry->prepare);
                        entry->state = found->second.state.value_or(entry->state);
                    }
                }
                allDeleted = AllDeleted(fresh);
            });
        }
        if (allDeleted && !package->identifier.empty() && package->identifier[0] >= '0' &&
            package->identifier[0] <= '9') {
            FE::DeleteLemc(package->identifier);
        }
    }
    return "";
}

} // namespace

void RegisterSchemaOperations(ProxyFunctions::OperationTable& table)
{
    table.Set("getAllSchemas", GetAllSchemas);
    table.Set("importSchema", ImportSchema);
    table.Set("importConfigPackage", ImportConfigPackage);
    table.Set("commitSchemas", CommitSchemas);
    table.Set("applySchemaChanges", ApplySchemaChanges);
}

} // namespace TealProxy::Templates
