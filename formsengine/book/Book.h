// The book of user templates (book.def: number, type, basic template, name, description, last use)
// and the last-use record of standard templates (usage.def). Changes happen under the engine's
// write lock through whole-file replacement, so processes never hand out one number twice.
#pragma once

#include "formsengine/book/BookChange.h"
#include "formsengine/catalogue/DataFolders.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Forms::Engine {

struct BookEntry
{
    int number = 0;
    std::string identifier;
    std::string baseline;
    std::string basic; // basic template of the message type, without "#n"
    std::string name;
    std::string description;
    std::int64_t lastUsed = 0;

    std::string BasicTemplate() const { return basic + "#" + std::to_string(number); }
};

class Book
{
public:
    explicit Book(EngineFolders folders) : folders_(std::move(folders)) {}

    std::vector<BookEntry> Entries() const;
    std::optional<BookEntry> Find(int number) const;

    // Each takes the write lock itself.
    int Create(const std::string& identifier, const std::string& baseline, const std::string& basic,
               const std::string& name, const std::string& description);
    void Update(int number, const std::optional<std::string>& name,
                const std::optional<std::string>& description);
    void Remove(int number);
    void Touch(int number);
    // Applies the changes in order under one write lock. A change that cannot be made (renaming
    // an entry that is gone) is left out and reported; the others are made. An added template
    // whose name is in use gets the first free name of that name followed by 0, 1, ... Template
    // files are written before the book; a write that fails puts back the files already written
    // and throws, leaving the book as it was.
    BookChangesResult Apply(const std::vector<BookChange>& changes);

    std::string TemplatePath(int number) const;

    // Last use of standard templates, keyed by "identifier|baseline".
    std::int64_t StandardLastUsed(const std::string& identifier, const std::string& baseline) const;
    void TouchStandard(const std::string& identifier, const std::string& baseline);

private:
    std::vector<BookEntry> ReadUnlocked() const;
    void WriteUnlocked(const std::vector<BookEntry>& entries) const;

    EngineFolders folders_;
};

} // namespace Forms::Engine
