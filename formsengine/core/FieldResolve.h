// Resolution of a FieldId to a format (and, when the key names one, a field entry) of the
// catalogue. Callers build the id as (message identifier, field class, basic template, field key)
// or as (schema URN, field class, message identifier, "").
#pragma once

#include "base/engine/EngineIds.h"
#include "formsengine/catalogue/Catalogue.h"

#include <memory>

namespace Forms::Engine {

struct ResolvedField
{
    std::shared_ptr<const Cat::Catalogue> cat;
    const Cat::Package* package = nullptr;
    const Cat::Format* format = nullptr;
    const Cat::FieldEntry* entry = nullptr; // when the key names one

    explicit operator bool() const { return format != nullptr; }
};

// Empty result when nothing fits.
ResolvedField ResolveField(const FieldId& field);
// Throws Exception(kNotInstalled) when nothing fits.
ResolvedField RequireField(const FieldId& field);

} // namespace Forms::Engine
