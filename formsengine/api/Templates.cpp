// Public template and book functions.
#include "base/log/SystemLog.h"
#include "formsengine/Engine.h"
#include "formsengine/book/Book.h"
#include "formsengine/book/TemplateFile.h"
#include "formsengine/catalogue/Catalogue.h"
#include "formsengine/catalogue/DefLoader.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

using SystemLog::syslog_printf;

namespace Forms::Engine {

namespace fs = std::filesystem;

namespace {

// Today's date in UTC as eight digits (year, month, day), so plain string comparison orders dates.
std::string Today()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

// An empty date or "0" means there is no limit on that side.
bool OpenDate(const std::string& d)
{
    return d.empty() || d == "0";
}

// Usable when prepare is 'Y' and today lies inside the start and end dates, both inclusive,
// compared as text.
bool UsableToday(const Cat::TemplateDecl& d)
{
    std::string today = Today();
    return d.prepare == 'Y' && (OpenDate(d.startDate) || d.startDate <= today) &&
           (OpenDate(d.endDate) || today <= d.endDate);
}

// Keeps the part before the first '#', e.g. "ABC#2" gives "ABC"; a name without '#' is kept whole.
std::string Base(const std::string& basicTemplate)
{
    return basicTemplate.substr(0, basicTemplate.find('#'));
}

// With no declaration, the name and description come from the message itself; the template text
// holds the package id, and the caller owns the raw pointer returned.
MtfTemplateList* StandardEntry(const Cat::TypeRef& t, const Book& book)
{
    auto e = std::make_unique<MtfTemplateList>();
    e->name = t.decl ? t.decl->name : t.message->identifier;
    e->description = t.decl ? t.decl->description : t.message->longName;
    e->templateText = t.package->id;
    e->language = t.package->language;
    e->standard = t.package->standard;
    e->classification = t.decl ? t.decl->classification : 0;
    e->useForCreation = t.decl && UsableToday(*t.decl) ? 1 : 0;
    e->activeBaseline = t.package->active && t.decl && t.decl->state == 1 ? 1 : 0;
    e->userTemplate = 0;
    e->lastUsed = book.StandardLastUsed(t.message->identifier, t.package->baseline);
    e->identifier = t.message->identifier;
    e->baseline = t.package->baseline;
    e->basicTemplate = t.message->identifier;
    return e.release();
}

// If the type is no longer in the catalogue, the package fields fall back to empty text and
// language "en"; user templates are always marked usable for creation.
MtfTemplateList* UserEntry(const BookEntry& b, const Cat::Catalogue& cat)
{
    auto e = std::make_unique<MtfTemplateList>();
    Cat::TypeRef t = cat.Find(b.identifier, b.baseline);
    e->name = b.name;
    e->description = b.description;
    e->templateText = t ? t.package->id : "";
    e->language = t ? t.package->language : "en";
    e->standard = t ? t.package->standard : "";
    e->classification = t && t.decl ? t.decl->classification : 0;
    e->useForCreation = 1;
    e->activeBaseline = t && t.package->active && t.decl && t.decl->state == 1 ? 1 : 0;
    e->userTemplate = 1;
    e->lastUsed = b.lastUsed;
    e->identifier = b.identifier;
    e->baseline = b.baseline;
    e->basicTemplate = b.BasicTemplate();
    e->number = b.number;
    return e.release();
}

// Collects list entries in order and hands the chain out.
class ListBuilder
{
public:
    // The first entry goes to the holder, which owns the chain; later entries are linked after
    // tail_, a raw pointer into that chain.
    void Add(MtfTemplateList* e)
    {
        if (!head_) {
            head_.Reset(e);
        } else {
            tail_->next = e;
        }
        tail_ = e;
    }
    TemplateListHolder Take() { return head_; }

private:
    TemplateListHolder head_;
    MtfTemplateList* tail_ = nullptr;
};

} // namespace

TemplateListHolder GetMtfTemplateList(char kind, const MessageIdList* ids, int flags)
{
    auto cat = Cat::CurrentCatalogue();
    Book book(cat->folders);
    auto users = book.Entries();
    ListBuilder list;
    // With ids and kind 'S', each found type gives its standard entry followed by the user
    // templates with the same identifier and baseline; unknown ids are skipped and flags is
    // ignored.
    if (ids && kind == 'S') {
        for (const auto& id : ids->ids) {
            Cat::TypeRef t = cat->Find(id.identifier, id.baseline);
            if (!t) {
                continue;
            }
            list.Add(StandardEntry(t, book));
            for (const auto& u : users) {
                if (u.identifier == id.identifier && u.baseline == id.baseline) {
                    list.Add(UserEntry(u, *cat));
                }
            }
        }
        return list.Take();
    }
    // Kind 'U' or flags 2 list only user templates, and flags 1 keeps only templates of active
    // packages whose declaration has state 1.
    bool userOnly = kind == 'U' || flags == 2;
    bool activeOnly = flags == 1;
    if (!userOnly) {
        for (const auto& p : cat->packages) {
            for (const auto& d : p->templates) {
                Cat::TypeRef t = cat->Find(d.identifier, p->baseline);
                // Declarations with state 3 are never listed, and neither are those whose type the
                // catalogue cannot find.
                if (!t || d.state == 3 || (activeOnly && !(p->active && d.state == 1))) {
                    continue;
                }
                list.Add(StandardEntry(t, book));
            }
        }
    }
    for (const auto& u : users) {
        Cat::TypeRef t = cat->Find(u.identifier, u.baseline);
        // A user template whose type is not installed is still listed, unless only active ones are
        // asked for.
        if (activeOnly && !(t && t.package->active && t.decl && t.decl->state == 1)) {
            continue;
        }
        list.Add(UserEntry(u, *cat));
    }
    return list.Take();
}

TemplateHolder GetMtfTemplate(const TemplateId& id)
{
    auto cat = Cat::CurrentCatalogue();
    if (id.IsStandard()) {
        // A standard template is a fresh template that carries only the resolved identifier.
        Cat::TypeRef t = Cat::RequireType(*cat, id.Message());
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C record, released by its F_ function
        auto* tmpl = new MtfTemplate;
        // The holder takes ownership at once, so a throw from the lines below cannot leak the
        // record.
        TemplateHolder holder(tmpl);
        tmpl->SetIdentifier(t.Id());
        return holder;
    }
    Book book(cat->folders);
    auto entry = book.Find(id.number);
    if (!entry) {
        // An unknown book number gives an empty holder, not an exception.
        return {};
    }
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C record, released by its F_ function
    auto* tmpl = new MtfTemplate;
    TemplateHolder holder(tmpl);
    std::error_code ec;
    // A missing or unreadable file leaves the default template, and the identifier always comes
    // from the book entry, replacing any identifier read from the file.
    if (fs::exists(book.TemplatePath(id.number), ec)) {
        auto records = ReadTemplateFile(Cat::ReadTextFile(book.TemplatePath(id.number)));
        if (records) {
            *tmpl = records->tmpl;
        }
    }
    tmpl->SetIdentifier(MsgId{entry->identifier, entry->baseline, entry->BasicTemplate()});
    tmpl->SetApplyHiddenSettings(true);
    return holder;
}

std::string GetTemplatePath(const TemplateId& id)
{
    if (id.IsStandard()) {
        throw Exception(kNoTemplateFile, "Template has no file", id.identifier, -1);
    }
    return Book(CurrentFolders()).TemplatePath(id.number);
}

RawHolder FormatTemplate(const MtfTemplateFile* first)
{
    return RawHolder(MakeRaw(WriteTemplateFile(first)));
}

TemplateFileHolder ParseTemplate(const std::string& text)
{
    return TemplateFileHolder(ReadTemplateFile(text).release());
}

void SaveMtfTemplate(const TemplateId& id, const MtfTemplate& tmpl, const std::string& name)
{
    if (id.IsStandard()) {
        throw Exception(kDataError, "Engine data error: a standard template cannot be saved", id.identifier);
    }
    Book book(CurrentFolders());
    auto entry = book.Find(id.number);
    if (!entry) {
        throw Exception(kDataError, "Engine data error: no user template " + std::to_string(id.number));
    }
    MtfTemplateFile record;
    // An empty name keeps the entry's name and leaves the book entry as it is.
    record.name = name.empty() ? entry->name : name;
    record.description = entry->description;
    record.tmpl = tmpl;
    record.tmpl.SetIdentifier(MsgId{entry->identifier, entry->baseline, entry->BasicTemplate()});
    {
        // The lock covers only the file write; the book update below runs after it has been
        // released.
        Cat::WriteLock lock(CurrentFolders());
        Cat::WriteFileAtomically(book.TemplatePath(id.number), WriteTemplateFile(&record));
    }
    if (!name.empty()) {
        book.Update(id.number, name, std::nullopt);
    }
}

void DeleteMtfTemplate(const TemplateId& id)
{
    if (!id.IsStandard()) {
        Book(CurrentFolders()).Remove(id.number);
    }
}

int CreateBookEntry(const MsgId& id, const std::string& name, const std::string& description)
{
    auto cat = Cat::CurrentCatalogue();
    // The basic template is cut back to its base before lookup, and the new entry stores the
    // message identifier as its basic template, with the package baseline.
    Cat::TypeRef t = Cat::RequireType(*cat, MsgId{id.identifier, id.baseline, Base(id.basicTemplate)});
    return Book(cat->folders)
        .Create(t.message->identifier, t.package->baseline, t.message->identifier, name, description);
}

void SaveBookEntry(const TemplateId& id, const std::string& name, const std::string& description)
{
    Book(CurrentFolders()).Update(id.number, name, description);
}

BookChangesResult ApplyTemplateBookChanges(const std::vector<BookChange>& changes)
{
    auto cat = Cat::CurrentCatalogue();
    // A template of a message type that is not installed cannot be added; the rest goes ahead.
    std::vector<BookChange> possible;
    std::vector<std::size_t> positions;
    std::vector<BookFailure> refused;
    // The loop keeps each change's original index so that failures can be reported against the
    // caller's list.
    for (std::size_t index = 0; index < changes.size(); ++index) {
        const BookChange& c = changes[index];
        if (c.kind == BookChange::Kind::Add) {
            try {
                (void)Cat::RequireType(*cat, MsgId{c.id.identifier, c.id.baseline, Base(c.id.basicTemplate)});
            } catch (const Exception& e) {
                refused.push_back({index, e.Message()});
                continue;
            }
        }
        possible.push_back(c);
        positions.push_back(index);
    }
    // The book numbers failures by position in possible; positions maps them back, so if change 1
    // was refused, possible[1] is original change 2.
    BookChangesResult result = Book(cat->folders).Apply(possible);
    for (BookFailure& failure : result.failures) {
        failure.change = positions[failure.change];
    }
    result.failures.insert(result.failures.end(), refused.begin(), refused.end());
    // Refused and failed changes are merged into one list ordered by original index.
    std::sort(result.failures.begin(), result.failures.end(),
              [](const BookFailure& x, const BookFailure& y) { return x.change < y.change; });
    return result;
}

void UpdateMtfTemplateUsage(const TemplateId& id)
{
    // Usage is a convenience: it must never fail the opening of a message.
    try {
        // The book is opened inside the try, so a failure to open it is also only logged.
        Book book(CurrentFolders());
        if (!id.IsStandard()) {
            book.Touch(id.number);
        } else {
            book.TouchStandard(id.identifier, id.baseline);
        }
    } catch (const std::exception& e) {
        syslog_printf("Engine: template usage not recorded: %s", e.what());
    }
}

} // namespace Forms::Engine
