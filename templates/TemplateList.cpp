/*
 * Turns the engine's linked template list into the browser's JSON array with the pending queue
 * applied. Entries the queue deletes are skipped, entries the queue renames take its name and
 * description, and AppendImports adds the queued imports after the engine's entries.
 */
#include "templates/TemplateList.h"

#include <cstdint>

namespace TealProxy {

namespace FE = Forms::Engine;

JsonUtil::Value TemplateEntryToJson(const FE::MtfTemplateList& entry, int key, const std::string& name,
                                    const std::string& description)
{
    // An identifier that starts with a digit reports the entry's standard as "standard". Any other
    // identifier, including an empty one, reports the baseline there as well.
    const bool numbered =
        !entry.identifier.empty() && entry.identifier[0] >= '0' && entry.identifier[0] <= '9';
    JsonUtil::Value object = JsonUtil::Value::object();
    JsonUtil::SetInt(object, "key", key);
    JsonUtil::SetString(object, "template", name);
    JsonUtil::SetString(object, "basicTemplate", entry.basicTemplate);
    JsonUtil::SetString(object, "standard", numbered ? entry.standard : entry.baseline);
    JsonUtil::SetString(object, "baseline", entry.baseline);
    JsonUtil::SetString(object, "identifier", entry.identifier);
    // The cast through uint32 keeps the low 32 bits and reads them as signed, so 4294967295
    // becomes -1.
    JsonUtil::SetInt(object, "lastused",
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.lastUsed)));
    JsonUtil::SetString(object, "description", description);
    JsonUtil::SetInt(object, "no", entry.number);
    JsonUtil::SetBool(object, "userTemplate", entry.userTemplate != 0);
    // useForCreation and activeBaseline count as true only when exactly 1, while userTemplate
    // counts for any nonzero value.
    JsonUtil::SetBool(object, "useForCreation", entry.useForCreation == 1);
    JsonUtil::SetInt(object, "classification", entry.classification);
    JsonUtil::SetBool(object, "activeBaseline", entry.activeBaseline == 1);
    return object;
}

JsonUtil::Value BuildTemplateList(const PendingQueue& queue, const FE::MtfTemplateList* first,
                                  bool includeAll, bool hideNotForCreation)
{
    JsonUtil::Value array = JsonUtil::Value::array();
    // key counts only emitted entries, so skipped ones leave no gaps: with the second of three
    // entries deleted, the others get keys 0 and 1.
    int key = 0;
    for (const FE::MtfTemplateList* entry = first; entry; entry = entry->next) {
        if (!includeAll && entry->userTemplate == 0) {
            continue;
        }
        if (IsDeletedByQueue(queue, *entry) || (hideNotForCreation && entry->useForCreation != 1)) {
            continue;
        }
        std::string name;
        std::string description;
        if (!FindUpdate(queue, *entry, name, description)) {
            name = entry->name;
            description = entry->description;
        }
        array.push_back(TemplateEntryToJson(*entry, key++, name, description));
    }
    AppendImports(queue, array, key);
    return array;
}

} // namespace TealProxy
