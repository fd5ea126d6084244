// Pending user-template changes: each delete, import and update request waits in the context's
// queue until commitUserTemplates hands the whole queue to the template book as one batch, or
// rollbackUserTemplates drops it. Every template list shows the templates as they will be after
// the queue. Operations only read the engine while queued; they change nothing until commit.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "formsengine/Engine.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace TealProxy {

class NewFormOperation
{
public:
    NewFormOperation() = default;
    NewFormOperation(const NewFormOperation&) = delete;
    NewFormOperation& operator=(const NewFormOperation&) = delete;
    virtual ~NewFormOperation() = default;

    const std::string& Key() const { return key_; }

    // Whether the operation removes that list entry.
    virtual bool IsDeleted(const Forms::Engine::MtfTemplateList& /*entry*/) const { return false; }
    // The entry's new name and description when the operation renames it.
    virtual bool Update(const Forms::Engine::MtfTemplateList& /*entry*/, std::string& /*name*/,
                        std::string& /*description*/) const
    {
        return false;
    }
    // Appends the entries the operation adds, "key" running on from key.
    virtual void Import(JsonUtil::Value& /*array*/, int& /*key*/) const {}
    // Takes back what a new delete request names, instead of the request being queued itself:
    // true when it did. An operation with nothing left to do is Spent and leaves the queue.
    virtual bool TakeBack(const Forms::Engine::TemplateId& /*id*/, const std::string& /*name*/)
    {
        return false;
    }
    virtual bool Spent() const { return false; }
    // Adds the operation's changes to the commit batch.
    virtual void Execute(std::vector<Forms::Engine::BookChange>& batch) const = 0;

protected:
    std::string key_;
};

// A template of the list as the browser names it: "identifier", "baseline", "basicTemplate", "no"
// (all required; a missing one raises the not-found error naming unit).
Forms::Engine::TemplateId ReadTemplateId(const JsonUtil::Value& object, const char* unit);

class DeleteOperation : public NewFormOperation
{
public:
    // Reads the template's ids and "template" (its name, the key).
    explicit DeleteOperation(const JsonUtil::Value& element);
    bool IsDeleted(const Forms::Engine::MtfTemplateList& entry) const override;
    bool TakeBack(const Forms::Engine::TemplateId& id, const std::string& name) override;
    bool Spent() const override { return takenBack_; }
    void Execute(std::vector<Forms::Engine::BookChange>& batch) const override;
    const Forms::Engine::TemplateId& Id() const { return id_; }

private:
    Forms::Engine::TemplateId id_;
    bool takenBack_ = false;
};

class UpdateOperation : public NewFormOperation
{
public:
    // Reads the template's ids, "template" (the new name) and "description".
    explicit UpdateOperation(const JsonUtil::Value& arguments);
    bool Update(const Forms::Engine::MtfTemplateList& entry, std::string& name,
                std::string& description) const override;
    void Execute(std::vector<Forms::Engine::BookChange>& batch) const override;
    const Forms::Engine::TemplateId& Id() const { return id_; }

private:
    Forms::Engine::TemplateId id_;
    std::string name_;
    std::string description_;
};

class ImportOperation : public NewFormOperation
{
public:
    // Takes the parsed template file; takenNames are the names of the user list as it will be.
    // A record whose name is taken (by the list or an earlier record of the file) gets the first
    // free name of its name followed by 0, 1, ...; the key is the last record's name. Every
    // record becomes a new user template at commit; none replaces one.
    ImportOperation(Forms::Engine::TemplateFileHolder file, std::vector<std::string> takenNames);
    void Import(JsonUtil::Value& array, int& key) const override;
    // Takes back the one listed record of that name and type.
    bool TakeBack(const Forms::Engine::TemplateId& id, const std::string& name) override;
    bool Spent() const override;
    void Execute(std::vector<Forms::Engine::BookChange>& batch) const override;

private:
    // The records still to import, in file order.
    std::vector<const Forms::Engine::MtfTemplateFile*> Records() const;

    Forms::Engine::TemplateFileHolder file_;
    std::vector<const Forms::Engine::MtfTemplateFile*> takenBack_;
};

using PendingQueue = std::deque<std::shared_ptr<NewFormOperation>>;

bool IsDeletedByQueue(const PendingQueue& queue, const Forms::Engine::MtfTemplateList& entry);
// The first update in queue order that renames the entry; both outputs empty when none does.
bool FindUpdate(const PendingQueue& queue, const Forms::Engine::MtfTemplateList& entry, std::string& name,
                std::string& description);
void AppendImports(const PendingQueue& queue, JsonUtil::Value& array, int& key);
// Lets the first queued operation that holds what the delete request names take it back, and drops
// operations left with nothing to do; answers whether one took it back.
bool RemoveCancelled(PendingQueue& queue, const DeleteOperation& request);

} // namespace TealProxy
