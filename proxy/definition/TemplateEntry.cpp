#include "proxy/definition/MsgDefLookups.h"

#include <memory>

namespace TealProxy {

using namespace Forms::Engine;

TemplateEntryHolder FindTemplateEntry(const std::string& basicTemplate, const std::string& identifier,
                                      const std::string& baseline, int flags)
{
    TemplateListHolder list = GetMtfTemplateList('S', nullptr, flags);
    // Take the chain over so that the match can be unlinked; the rest is freed with `rest`.
    std::unique_ptr<MtfTemplateList> rest(list.Detach());
    MtfTemplateList* previous = nullptr;
    for (MtfTemplateList* e = rest.get(); e; previous = e, e = e->next) {
        if (e->basicTemplate != basicTemplate || e->identifier != identifier || e->baseline != baseline) {
            continue;
        }
        if (previous) {
            previous->next = e->next;
        } else {
            (void)rest.release();
            rest.reset(e->next);
        }
        e->next = nullptr;
        return TemplateEntryHolder(e);
    }
    return {};
}

} // namespace TealProxy
