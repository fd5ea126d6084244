// Parts of a set definition.
#include "formsengine/catalogue/SetParts.h"

namespace Forms::Engine::Cat {

void LayOutSet(SetDef& def, const Package& pkg)
{
    // Entries are walked in field order, so each part covers a run of consecutive entries, and the
    // list is rebuilt from scratch on every call.
    def.parts.clear();
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const FieldEntry& f = def.fields[i];
        const int entry = static_cast<int>(i) + 1;
        LayoutPart* last = def.parts.empty() ? nullptr : &def.parts.back();
        // A grouped entry joins the previous part when that part has the same group number,
        // whatever its position. An ungrouped entry joins only an ungrouped part ending at its own
        // position, so alternatives stay together. For example, positions 1, 2, 2, 3 with no
        // groups give the parts [1], [2, entries 2–3] and [3].
        bool joins =
            last && (f.group ? last->group == f.group : last->group == 0 && last->lastPosition == f.position);
        if (joins) {
            last->lastPosition = f.position;
            last->lastEntry = entry;
            continue;
        }
        LayoutPart p;
        p.firstPosition = p.lastPosition = f.position;
        p.firstEntry = p.lastEntry = entry;
        p.group = f.group;
        // The group's repeat limit is taken from the entry that opens the part. Later entries of
        // the group do not change it.
        p.maxRepeat = f.group ? f.groupMax : 0;
        def.parts.push_back(p);
    }
    def.lastTakesRest = false;
    if (!def.parts.empty() && def.parts.back().group == 0) {
        bool groupBefore = false;
        for (const auto& p : def.parts) {
            groupBefore = groupBefore || p.group != 0;
        }
        // For a final single position with alternatives, only the format of its first entry
        // decides whether it takes the rest.
        const Format* fmt =
            pkg.FindFormat(def.fields[static_cast<std::size_t>(def.parts.back().firstEntry - 1)].format);
        def.lastTakesRest = !groupBefore && fmt && fmt->kind == 'F';
    }
}

} // namespace Forms::Engine::Cat
