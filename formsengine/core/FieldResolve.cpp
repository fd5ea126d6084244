// FieldId resolution.
#include "formsengine/core/FieldResolve.h"

#include "base/engine/EngineException.h"

namespace Forms::Engine {

namespace {

// Returns the first field entry, in the order the package's sets and their fields are walked,
// whose key equals key. A non-empty cls also requires the entry's format to be cls. An empty key
// finds nothing rather than matching entries whose key is empty.
const Cat::FieldEntry* EntryByKey(const Cat::Package& pkg, const std::string& key, const std::string& cls)
{
    if (key.empty()) {
        return nullptr;
    }
    for (const auto& [name, set] : pkg.sets) {
        for (const auto& f : set.fields) {
            if (f.key == key && (cls.empty() || f.format == cls)) {
                return &f;
            }
        }
    }
    return nullptr;
}

// Fallback for when the key names no entry: the first field entry, across all sets of the package,
// whose format is cls.
const Cat::FieldEntry* EntryByClass(const Cat::Package& pkg, const std::string& cls)
{
    for (const auto& [name, set] : pkg.sets) {
        for (const auto& f : set.fields) {
            if (f.format == cls) {
                return &f;
            }
        }
    }
    return nullptr;
}

} // namespace

ResolvedField ResolveField(const FieldId& field)
{
    ResolvedField r;
    r.cat = Cat::CurrentCatalogue();
    const auto& cat = *r.cat;
    // Packages are tried in this order: the one whose URN is the identifier, then those of what
    // FindAll finds under the identifier and under the basic template cut at '#', then every
    // package. A package can appear more than once, which only repeats a lookup.
    std::vector<const Cat::Package*> order;
    if (const auto* p = cat.FindPackageByUrn(field.identifier)) {
        order.push_back(p);
    }
    for (const auto& name :
         {field.identifier, field.basicTemplate.substr(0, field.basicTemplate.find('#'))}) {
        for (const auto& t : cat.FindAll(name, false)) {
            order.push_back(t.package);
        }
    }
    for (const auto& p : cat.packages) {
        order.push_back(p.get());
    }

    for (const Cat::Package* p : order) {
        // A format named by the field class wins in the first package that has one. The entry is
        // then optional, so the result can have a format and a null entry.
        if (const Cat::Format* f = p->FindFormat(field.fieldClass)) {
            r.package = p;
            r.format = f;
            r.entry = EntryByKey(*p, field.fieldKey, field.fieldClass);
            if (!r.entry) {
                r.entry = EntryByClass(*p, field.fieldClass);
            }
            return r;
        }
        // Without such a format, an entry keyed by the field key (or by the class when there is no
        // key) is taken with its own format. FindFormat may give null, and the result then tests
        // false, so RequireField throws.
        if (const Cat::FieldEntry* e =
                EntryByKey(*p, field.fieldKey.empty() ? field.fieldClass : field.fieldKey, {})) {
            r.package = p;
            r.entry = e;
            r.format = p->FindFormat(e->format);
            return r;
        }
    }
    // Nothing fits: only the catalogue is set, and the result tests false.
    return r;
}

ResolvedField RequireField(const FieldId& field)
{
    ResolvedField r = ResolveField(field);
    if (!r) {
        throw Exception(kNotInstalled,
                        "The field " + field.fieldClass + " " + field.fieldKey + " is not installed",
                        field.fieldClass);
    }
    return r;
}

} // namespace Forms::Engine
