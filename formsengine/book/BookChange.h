// One change of a batch of user-template changes, applied together by the template book
// (Book::Apply, ApplyTemplateBookChanges): removal, renaming, or storing a template.
#pragma once

#include "base/engine/EngineIds.h"
#include "base/mtf/MtfTemplate.h"

#include <memory>
#include <string>

namespace Forms::Engine {

// One change of a batch of user-template changes (see Book::Apply).
struct BookChange
{
    enum class Kind
    {
        Remove, // the entry numbered id.number and its files
        Rename, // name and description of the entry numbered id.number, which must exist
        Store   // the entry with id's texts (basic template "<basic>#<n>"), else a new entry
    };
    Kind kind = Kind::Store;
    TemplateId id;
    std::string name;
    std::string description;
    std::shared_ptr<const MtfTemplate> tmpl; // Store: the template written under the entry
};

} // namespace Forms::Engine
