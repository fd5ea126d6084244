// The browser's template list JSON: one object per template, in the engine's order, as the list
// will be after the pending template operations (deleted entries left out, renamed ones with their
// new texts, pending imports appended), "key" counting the listed entries from 0.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "formsengine/Engine.h"
#include "templates/NewFormOperation.h"

#include <string>

namespace TealProxy {

// Members in order: "key", "template", "basicTemplate", "standard", "baseline", "identifier",
// "lastused", "description", "no", "userTemplate", "useForCreation", "classification",
// "activeBaseline".
JsonUtil::Value TemplateEntryToJson(const Forms::Engine::MtfTemplateList& entry, int key,
                                    const std::string& name, const std::string& description);

// includeAll clear: user templates only; hideNotForCreation: leaves out entries whose
// use-for-creation value is not 1 (pending imports are appended all the same).
JsonUtil::Value BuildTemplateList(const PendingQueue& queue, const Forms::Engine::MtfTemplateList* first,
                                  bool includeAll, bool hideNotForCreation);

} // namespace TealProxy
