// Book of user templates.
#include "formsengine/book/Book.h"

#include "base/engine/EngineException.h"
#include "base/log/SystemLog.h"
#include "formsengine/book/TemplateFile.h"
#include "formsengine/catalogue/Catalogue.h"
#include "formsengine/catalogue/DefLexer.h"
#include "formsengine/catalogue/DefLoader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

using SystemLog::syslog_printf;

namespace Forms::Engine {

namespace fs = std::filesystem;

namespace {

// Whole seconds since the system clock's epoch, the unit kept in lastUsed of both book.def and
// usage.def.
std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string BookFile(const EngineFolders& f)
{
    // The book lives in the user folder, while usage.def (UsageFile) sits in the database folder.
    return f.User() + "/book.def";
}

std::string UsageFile(const EngineFolders& f)
{
    return f.database + "/usage.def";
}

// A number of the book files; anything else counts as 0 (an entry then is skipped or unused).
long long ToNumber(const std::string& text)
{
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // Only text that is wholly a base-10 number counts: "12" gives 12, while "12x" and "" give 0.
    // Text beyond the range of long long comes back from strtoll as its limit rather than as 0.
    return end && *end == '\0' && !text.empty() ? v : 0;
}

std::vector<Cat::DefLine> ReadLines(const std::string& path)
{
    std::error_code ec;
    // A missing file reads as no lines, so a new book is empty and its first Create gives number
    // 1.
    if (!fs::exists(path, ec)) {
        return {};
    }
    return Cat::LexDefinitions(Cat::ReadTextFile(path), path);
}

std::string Base(const std::string& basicTemplate)
{
    // Keeps what comes before the first '#': "OPGEN#3" gives "OPGEN". Text without '#' is kept
    // whole, because find returns npos.
    return basicTemplate.substr(0, basicTemplate.find('#'));
}

// A template file written by a batch and what it held before, to put back on failure.
struct WrittenFile
{
    std::string path;
    // Empty when the file did not exist, so putting back removes the file instead of rewriting it.
    std::optional<std::string> before;
};

void PutBack(const std::vector<WrittenFile>& written)
{
    // Restores in the reverse order of the writes.
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
        // A restore that fails is only logged, so the other files are still put back and the
        // caller's exception is the one rethrown.
        try {
            if (it->before) {
                Cat::WriteFileAtomically(it->path, *it->before);
            } else {
                std::error_code ec;
                fs::remove(it->path, ec);
            }
        } catch (const std::exception& e) {
            syslog_printf("Engine: template file %s not restored: %s", it->path.c_str(), e.what());
        }
    }
}

} // namespace

std::vector<BookEntry> Book::ReadUnlocked() const
{
    std::vector<BookEntry> out;
    for (const auto& l : ReadLines(BookFile(folders_))) {
        // Only "entry <number> key=value ..." lines count; lines with other keywords are skipped.
        if (l.words[0] != "entry" || l.words.size() < 2) {
            continue;
        }
        BookEntry e;
        e.number = static_cast<int>(ToNumber(l.words[1]));
        // A number that is not numeric, or is zero or negative, drops the line.
        if (e.number < 1) {
            continue;
        }
        e.identifier = l.Attr("identifier");
        e.baseline = l.Attr("baseline");
        // An entry without a basic attribute takes its identifier as the basic template.
        e.basic = l.Attr("basic", e.identifier);
        e.name = l.Attr("name");
        e.description = l.Attr("description");
        e.lastUsed = ToNumber(l.Attr("lastUsed", "0"));
        out.push_back(std::move(e));
    }
    // Kept sorted by number, because Create and Apply take back() as the highest number in use.
    std::sort(out.begin(), out.end(),
              [](const BookEntry& a, const BookEntry& b) { return a.number < b.number; });
    return out;
}

void Book::WriteUnlocked(const std::vector<BookEntry>& entries) const
{
    // The whole book is rebuilt from the vector and replaces the file, so an entry missing from
    // the vector is deleted. Callers hold the write lock.
    std::string text = "# User template book, written by the engine.\n";
    for (const auto& e : entries) {
        text += "entry " + std::to_string(e.number) + " identifier=" + Cat::QuoteDef(e.identifier) +
                " baseline=" + Cat::QuoteDef(e.baseline) + " basic=" + Cat::QuoteDef(e.basic) +
                " name=" + Cat::QuoteDef(e.name) + " description=" + Cat::QuoteDef(e.description) +
                " lastUsed=" + std::to_string(e.lastUsed) + "\n";
    }
    Cat::WriteFileAtomically(BookFile(folders_), text);
}

std::vector<BookEntry> Book::Entries() const
{
    // Reads the file afresh on every call, without the write lock; nothing is cached.
    return ReadUnlocked();
}

std::optional<BookEntry> Book::Find(int number) const
{
    for (auto& e : ReadUnlocked()) {
        if (e.number == number) {
            return e;
        }
    }
    return std::nullopt;
}

int Book::Create(const std::string& identifier, const std::string& baseline, const std::string& basic,
                 const std::string& name, const std::string& description)
{
    // The lock covers the read, the choice of number and the write, so two creators cannot take
    // the same number.
    Cat::WriteLock lock(folders_);
    auto entries = ReadUnlocked();
    BookEntry e;
    // Numbering continues one above the highest entry, and gaps are not filled. With entries 1, 2,
    // 5 the next is 6; once 5 is removed, the next is 3.
    e.number = entries.empty() ? 1 : entries.back().number + 1;
    e.identifier = identifier;
    e.baseline = baseline;
    e.basic = basic;
    e.name = name;
    e.description = description;
    entries.push_back(e);
    WriteUnlocked(entries);
    return e.number;
}

void Book::Update(int number, const std::optional<std::string>& name,
                  const std::optional<std::string>& description)
{
    Cat::WriteLock lock(folders_);
    auto entries = ReadUnlocked();
    for (auto& e : entries) {
        if (e.number == number) {
            if (name) {
                e.name = *name;
            }
            if (description) {
                e.description = *description;
            }
            WriteUnlocked(entries);
            return;
        }
    }
    // Reached only when no entry has the number; nothing is written then.
    throw Exception(kDataError, "Engine data error: no user template " + std::to_string(number));
}

void Book::Remove(int number)
{
    Cat::WriteLock lock(folders_);
    auto entries = ReadUnlocked();
    // Removes every entry with this number. The book is rewritten even when none matched.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const BookEntry& e) { return e.number == number; }),
                  entries.end());
    WriteUnlocked(entries);
    std::error_code ec;
    // Errors (such as an absent file) are kept in ec and ignored, so removal goes on to the second
    // file.
    fs::remove(TemplatePath(number), ec);
    fs::remove(folders_.User() + "/templates/" + std::to_string(number) + ".json", ec);
}

BookChangesResult Book::Apply(const std::vector<BookChange>& changes)
{
    Cat::WriteLock lock(folders_);
    auto entries = ReadUnlocked();
    // Computed once, so removals in the batch do not lower it: with entries 1–3, the batch [Remove
    // 3, Add] gives the new entry number 4.
    int next = entries.empty() ? 1 : entries.back().number + 1;
    // Template texts waiting to be written, keyed by entry number. Nothing touches disk until
    // every change of the batch has been applied in memory.
    std::map<int, std::string> writes;
    // Numbers whose template files are deleted after the book has been written.
    std::set<int> removed;
    BookChangesResult result;
    auto find = [&](int number) {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const BookEntry& e) { return e.number == number; });
    };
    auto taken = [&](const std::string& name) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const BookEntry& e) { return e.name == name; });
    };
    for (std::size_t index = 0; index < changes.size(); ++index) {
        const BookChange& c = changes[index];
        switch (c.kind) {
        case BookChange::Kind::Remove: {
            auto it = find(c.id.number);
            if (it != entries.end()) {
                entries.erase(it);
                // A number is listed as stale only when an entry was really removed. Removing an
                // absent number is not a failure.
                result.stale.push_back(c.id.number);
            }
            // Drops a template queued by an earlier Add of this batch under the same number.
            writes.erase(c.id.number);
            removed.insert(c.id.number);
            break;
        }
        case BookChange::Kind::Rename: {
            auto it = find(c.id.number);
            if (it == entries.end()) {
                // The failure records the change's position in the batch; the batch goes on.
                result.failures.push_back(
                    {index, "Engine data error: no user template " + std::to_string(c.id.number)});
                break;
            }
            // Both fields are replaced, even with empty text. Unlike Add, a rename does not check
            // whether the name is taken.
            it->name = c.name;
            it->description = c.description;
            break;
        }
        case BookChange::Kind::Add: {
            BookEntry e;
            e.number = next++;
            e.identifier = c.id.identifier;
            e.baseline = c.id.baseline;
            e.basic = Base(c.id.basicTemplate);
            e.name = c.name;
            // Tries c.name, then c.name0, c.name1 and so on, checking entries added earlier in
            // this batch too. With "Patrol" and "Patrol0" taken, the entry gets "Patrol1".
            for (int n = 0; taken(e.name); ++n) {
                e.name = c.name + std::to_string(n);
            }
            e.description = c.description;
            MtfTemplateFile record;
            record.name = e.name;
            record.description = e.description;
            // Without a template, the record keeps a default-constructed one.
            if (c.tmpl) {
                record.tmpl = *c.tmpl;
            }
            // The basic template carries the entry number: basic "OPGEN" with number 7 gives
            // "OPGEN#7".
            record.tmpl.SetIdentifier(MsgId{e.identifier, e.baseline, e.BasicTemplate()});
            writes[e.number] = WriteTemplateFile(&record);
            // An earlier Remove in the batch of a number not yet in use (say 4, with three
            // entries) must not delete the file this Add writes under 4.
            removed.erase(e.number);
            entries.push_back(std::move(e));
            break;
        }
        }
    }
    std::vector<WrittenFile> written;
    try {
        for (const auto& [number, text] : writes) {
            WrittenFile file{TemplatePath(number), std::nullopt};
            std::error_code ec;
            // The old content is kept so that PutBack can restore it.
            if (fs::exists(file.path, ec)) {
                file.before = Cat::ReadTextFile(file.path);
            }
            Cat::WriteFileAtomically(file.path, text);
            // A file is recorded only after its write returns, so PutBack touches only files this
            // batch has written.
            written.push_back(std::move(file));
        }
        // The book is written last. If it fails, the template files are put back and the old book
        // stays.
        WriteUnlocked(entries);
    } catch (...) {
        PutBack(written);
        throw;
    }
    // Runs only after the book has been written; errors are ignored.
    for (int number : removed) {
        std::error_code ec;
        fs::remove(TemplatePath(number), ec);
    }
    return result;
}

void Book::Touch(int number)
{
    Cat::WriteLock lock(folders_);
    auto entries = ReadUnlocked();
    for (auto& e : entries) {
        // An unknown number is ignored silently, and nothing is written.
        if (e.number == number) {
            e.lastUsed = Now();
            WriteUnlocked(entries);
            return;
        }
    }
}

std::string Book::TemplatePath(int number) const
{
    // Gives "<user folder>/templates/<number>.tlt".
    return folders_.User() + "/templates/" + std::to_string(number) + ".tlt";
}

std::int64_t Book::StandardLastUsed(const std::string& identifier, const std::string& baseline) const
{
    for (const auto& l : ReadLines(UsageFile(folders_))) {
        // Matched on both attributes, without the write lock. The first matching line wins, and 0
        // is returned when there is no record or no file.
        if (l.words[0] == "usage" && l.Attr("identifier") == identifier && l.Attr("baseline") == baseline) {
            return ToNumber(l.Attr("lastUsed", "0"));
        }
    }
    return 0;
}

void Book::TouchStandard(const std::string& identifier, const std::string& baseline)
{
    Cat::WriteLock lock(folders_);
    std::string text = "# Last use of standard templates, written by the engine.\n";
    for (const auto& l : ReadLines(UsageFile(folders_))) {
        // Every line for this pair is dropped, duplicates included. Other records are copied with
        // their lastUsed text as read, and the touched pair goes to the end.
        if (l.words[0] == "usage" &&
            !(l.Attr("identifier") == identifier && l.Attr("baseline") == baseline)) {
            text += "usage identifier=" + Cat::QuoteDef(l.Attr("identifier")) +
                    " baseline=" + Cat::QuoteDef(l.Attr("baseline")) +
                    " lastUsed=" + l.Attr("lastUsed", "0") + "\n";
        }
    }
    text += "usage identifier=" + Cat::QuoteDef(identifier) + " baseline=" + Cat::QuoteDef(baseline) +
            " lastUsed=" + std::to_string(Now()) + "\n";
    Cat::WriteFileAtomically(UsageFile(folders_), text);
}

} // namespace Forms::Engine
