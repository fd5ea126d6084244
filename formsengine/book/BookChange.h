// One change of a batch of user-template changes, applied together by the template book
// (Book::Apply, ApplyTemplateBookChanges): removal, renaming, or adding a template; and what a
// batch answers.
#pragma once

#include "base/engine/EngineIds.h"
#include "base/mtf/MtfTemplate.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Forms::Engine {

// One change of a batch of user-template changes (see Book::Apply).
struct BookChange
{
    enum class Kind
    {
        Remove, // the entry numbered id.number and its files; nothing when it is gone already
        Rename, // name and description of the entry numbered id.number, which must exist
        Add     // a new entry of id's message type, always: an import never replaces a template
    };
    Kind kind = Kind::Add;
    TemplateId id;
    std::string name;
    std::string description;
    std::shared_ptr<const MtfTemplate> tmpl; // Add: the template written under the new entry
};

// A change of a batch that could not be made, by its position in the batch.
struct BookFailure
{
    std::size_t change = 0;
    std::string reason;
};

struct BookChangesResult
{
    std::vector<int> stale;            // numbers of entries removed or rewritten (stale caches)
    std::vector<BookFailure> failures; // changes left out, in batch order
};

} // namespace Forms::Engine
