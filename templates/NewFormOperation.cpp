/*
 * Implements the three queued user-template operations and the helpers that work over a queue.
 * IsDeletedByQueue, FindUpdate and AppendImports answer, entry by entry, how the queue changes a
 * list. RemoveCancelled offers a delete request to the queued operations and trims the spent ones.
 * Execute turns an operation into book changes.
 */
#include "templates/NewFormOperation.h"

#include "templates/TemplateList.h"

#include <algorithm>

namespace TealProxy {

namespace FE = Forms::Engine;

namespace {

// Passes the caller's unit and line to RequiredString, so the error for a missing member names the
// unit.
std::string Member(const JsonUtil::Value& object, const char* name, const char* unit, int line)
{
    return JsonUtil::RequiredString(object, name, unit, line);
}

// Compares number, identifier, baseline and basic template but not name or description, so an
// entry a queued update renamed still matches.
bool SameTemplate(const FE::TemplateId& id, const FE::MtfTemplateList& entry)
{
    return entry.number == id.number && entry.identifier == id.identifier && entry.baseline == id.baseline &&
           entry.basicTemplate == id.basicTemplate;
}

// The standard text of a template that has no list entry yet: the baseline up to its first blank.
std::string StandardOfBaseline(const std::string& baseline)
{
    // For "ABC 2.0" this gives "ABC"; with no blank, find returns npos and substr keeps the whole
    // baseline.
    return baseline.substr(0, baseline.find(' '));
}

} // namespace

FE::TemplateId ReadTemplateId(const JsonUtil::Value& object, const char* unit)
{
    FE::TemplateId id;
    id.identifier = Member(object, "identifier", unit, __LINE__);
    id.baseline = Member(object, "baseline", unit, __LINE__);
    id.basicTemplate = Member(object, "basicTemplate", unit, __LINE__);
    id.number = JsonUtil::RequiredInt(object, "no", unit, __LINE__);
    return id;
}

DeleteOperation::DeleteOperation(const JsonUtil::Value& element) : id_(ReadTemplateId(element, "NewFormList"))
{
    // The name becomes the key, which RemoveCancelled passes to TakeBack as the name.
    key_ = Member(element, "template", "NewFormList", __LINE__);
}

bool DeleteOperation::IsDeleted(const FE::MtfTemplateList& entry) const
{
    return SameTemplate(id_, entry);
}

bool DeleteOperation::TakeBack(const FE::TemplateId& id, const std::string& /*name*/)
{
    // Deleting the same template again takes the delete back; a namesake is another template.
    if (takenBack_ || !(id == id_)) {
        // Answers true at most once: after that the operation is Spent and RemoveCancelled drops
        // it.
        return false;
    }
    takenBack_ = true;
    return true;
}

void DeleteOperation::Execute(std::vector<FE::BookChange>& batch) const
{
    // A remove needs only the ids: name and description stay empty and no template is attached.
    batch.push_back({FE::BookChange::Kind::Remove, id_, "", "", nullptr});
}

UpdateOperation::UpdateOperation(const JsonUtil::Value& arguments)
    : id_(ReadTemplateId(arguments, "NewFormList")),
      name_(Member(arguments, "template", "NewFormList", __LINE__)),
      description_(Member(arguments, "description", "NewFormList", __LINE__))
{
}

bool UpdateOperation::Update(const FE::MtfTemplateList& entry, std::string& name,
                             std::string& description) const
{
    if (!SameTemplate(id_, entry)) {
        return false;
    }
    name = name_;
    description = description_;
    return true;
}

void UpdateOperation::Execute(std::vector<FE::BookChange>& batch) const
{
    batch.push_back({FE::BookChange::Kind::Rename, id_, name_, description_, nullptr});
}

ImportOperation::ImportOperation(FE::TemplateFileHolder file, std::vector<std::string> takenNames)
    : file_(std::move(file))
{
    for (FE::MtfTemplateFile* record = file_.Get(); record; record = record->next) {
        const std::string own = record->name;
        std::string candidate = own;
        // Tries own, then own0, own1, ...: with "Plan" and "Plan0" taken, "Plan" fails, "Plan0"
        // fails, and "Plan1" is kept.
        for (int n = 0; std::find(takenNames.begin(), takenNames.end(), candidate) != takenNames.end(); ++n) {
            candidate = own + std::to_string(n);
        }
        record->name = candidate;
        // Counting the new name as taken keeps two records of the same file from ending up with
        // one name.
        takenNames.push_back(candidate);
        key_ = candidate;
    }
}

std::vector<const FE::MtfTemplateFile*> ImportOperation::Records() const
{
    std::vector<const FE::MtfTemplateFile*> records;
    for (const FE::MtfTemplateFile* record = file_.Get(); record; record = record->next) {
        // Taken-back records are recognised by address, so the result keeps file order while
        // skipping them.
        if (std::find(takenBack_.begin(), takenBack_.end(), record) == takenBack_.end()) {
            records.push_back(record);
        }
    }
    return records;
}

void ImportOperation::Import(JsonUtil::Value& array, int& key) const
{
    for (const FE::MtfTemplateFile* record : Records()) {
        const FE::MsgId& id = record->tmpl.GetIdentifier();
        FE::MtfTemplateList entry;
        entry.name = record->name;
        entry.description = record->description;
        entry.identifier = id.identifier;
        entry.baseline = id.baseline;
        entry.basicTemplate = id.basicTemplate;
        entry.standard = StandardOfBaseline(id.baseline);
        entry.userTemplate = 1;
        entry.lastUsed = 0;
        entry.classification = 0;
        // Not in the book yet: no number; usable and active as every user template is.
        entry.number = 0;
        entry.useForCreation = 1;
        entry.activeBaseline = 1;
        // key advances once per appended entry, so the caller's next entry gets the following key.
        array.push_back(TemplateEntryToJson(entry, key++, entry.name, entry.description));
    }
}

bool ImportOperation::TakeBack(const FE::TemplateId& id, const std::string& name)
{
    // A pending import is listed without a number; its names are unique in the list.
    if (id.number != 0) {
        return false;
    }
    for (const FE::MtfTemplateFile* record : Records()) {
        const FE::MsgId& own = record->tmpl.GetIdentifier();
        // Name, identifier and baseline decide; only the first matching record is taken back.
        if (record->name == name && own.identifier == id.identifier && own.baseline == id.baseline) {
            takenBack_.push_back(record);
            return true;
        }
    }
    return false;
}

bool ImportOperation::Spent() const
{
    // True once every record is taken back, and at once for a file with no records.
    return Records().empty();
}

void ImportOperation::Execute(std::vector<FE::BookChange>& batch) const
{
    for (const FE::MtfTemplateFile* record : Records()) {
        const FE::MsgId& id = record->tmpl.GetIdentifier();
        // make_shared copy-constructs the template, so the batch owns its own copy rather than
        // pointing into the held file.
        batch.push_back({FE::BookChange::Kind::Add,
                         FE::TemplateId{id.identifier, id.baseline, id.basicTemplate, 0}, record->name,
                         record->description, std::make_shared<FE::MtfTemplate>(record->tmpl)});
    }
}

bool IsDeletedByQueue(const PendingQueue& queue, const FE::MtfTemplateList& entry)
{
    return std::any_of(queue.begin(), queue.end(), [&](const auto& op) { return op->IsDeleted(entry); });
}

bool FindUpdate(const PendingQueue& queue, const FE::MtfTemplateList& entry, std::string& name,
                std::string& description)
{
    // Queue order decides: the first operation that renames the entry wins and later renames of it
    // are not seen.
    for (const auto& op : queue) {
        if (op->Update(entry, name, description)) {
            return true;
        }
    }
    name.clear();
    description.clear();
    return false;
}

void AppendImports(const PendingQueue& queue, JsonUtil::Value& array, int& key)
{
    // Imports come out in queue order, each operation's records in file order, with keys running
    // on.
    for (const auto& op : queue) {
        op->Import(array, key);
    }
}

bool RemoveCancelled(PendingQueue& queue, const DeleteOperation& request)
{
    // any_of stops at the first TakeBack that answers true, so one request takes back at most one
    // operation's work; TakeBack changes that operation.
    const bool any = std::any_of(queue.begin(), queue.end(),
                                 [&](const auto& op) { return op->TakeBack(request.Id(), request.Key()); });
    // Then every Spent operation leaves: a taken-back delete, or an import with no records left.
    queue.erase(std::remove_if(queue.begin(), queue.end(), [](const auto& op) { return op->Spent(); }),
                queue.end());
    return any;
}

} // namespace TealProxy
