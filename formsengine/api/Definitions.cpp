// Public definition functions: message, set, class and component definitions, legal values,
// ranges and legal characters. Every result is a fresh copy: callers write into some members.
#include "formsengine/Engine.h"
#include "formsengine/core/FieldCheck.h"
#include "formsengine/core/FieldResolve.h"
#include "formsengine/core/SetLayout.h"
#include "formsengine/core/TypeView.h"

#include <cstdlib>
#include <cstring>

namespace Forms::Engine {

namespace {

// Builds a heap MESSAGE_DEFINITION_T from the view's message and package. The unique_ptr frees it
// if any push_back throws, and release() at the end hands ownership to the caller, which wraps it
// in a MsgDefHolder.
MESSAGE_DEFINITION_T* BuildMsgDef(const TypeView& type)
{
    auto def = std::make_unique<MESSAGE_DEFINITION_T>();
    const auto& msg = type.Msg();
    def->identifier = msg.identifier;
    def->baseline = type.Pkg().baseline;
    def->urn = type.Pkg().urn;
    def->longName = msg.longName;
    def->standard = type.Pkg().standardCode;
    def->entryCount = msg.Count();
    def->remarks = msg.remarks;
    // Entries are numbered from 1 through Count(), so each set's number equals its index for
    // msg.Entry. For example, a message with 3 entries yields sets numbered 1, 2 and 3.
    for (int n = 1; n <= msg.Count(); ++n) {
        const auto& e = msg.Entry(n);
        MsgDefSetEntry s;
        s.number = n;
        s.shortName = e.key;
        s.longName = e.longName;
        s.description = e.description;
        s.occurrence = e.occurrence;
        s.alternative = e.alternative;
        // Only the repeatable bit is ever set here; every other flag bit stays zero.
        s.flags = e.repeatable ? kSetRepeatable : 0;
        // The entry's partner is copied as endNumber. For an entry that opens a group, this is the
        // number of its closing entry, as Level in Ghosts.cpp reads it.
        s.endNumber = e.partner;
        def->sets.push_back(std::move(s));
        // Fixed values are flattened into one message-level list, and each is tagged with its
        // entry number n so a caller can tell which set it belongs to.
        for (const auto& f : e.fixed) {
            def->fixedValues.push_back({n, f.position, f.marker, f.text});
        }
    }
    for (const auto& p : msg.pseudo) {
        def->pseudoSets.push_back({p.number, p.key, p.longName});
    }
    return def.release();
}

// Builds one set definition by value, joining each field with its format from the package. A field
// whose format isn't found gets zero lengths and character bits, 'A' as kind and 'X' as check.
SET_DEFINITION_T BuildSetDef(const Cat::Package& pkg, const Cat::SetDef& set)
{
    SET_DEFINITION_T out;
    out.key = set.key;
    out.longName = set.longName;
    // Holds the previous field's position so that consecutive fields sharing a position add only
    // one positions entry. For example, positions 1, 1, 2 give entries for 1 and 2. Starting at 0
    // means the first field always adds one unless its position is 0.
    int lastPosition = 0;
    for (const auto& f : set.fields) {
        const Cat::Format* fmt = pkg.FindFormat(f.format);
        FieldDefEntry e;
        e.key = f.key;
        e.fieldClass = f.format;
        e.displayName = f.name;
        e.descriptor = f.descriptor;
        e.position = f.position;
        e.kind = fmt ? fmt->kind : 'A';
        e.format = fmt ? fmt->check : 'X';
        e.group = f.group;
        e.groupMax = f.groupMax;
        e.occurrence = f.occurrence;
        e.charOption = fmt ? fmt->chars : 0;
        e.minLength = fmt ? fmt->minLength : 0;
        e.maxLength = fmt ? fmt->maxLength : 0;
        e.defaultText = f.defaultText;
        // The field's own explanation and definition take precedence. The format's text is used
        // only when the field's own is empty, and an empty string is used when there is no format
        // either.
        e.explanation = !f.explanation.empty() ? f.explanation : (fmt ? fmt->explanation : "");
        e.definition = !f.definition.empty() ? f.definition : (fmt ? fmt->definition : "");
        e.description = f.description;
        out.fields.push_back(std::move(e));
        if (f.position != lastPosition) {
            out.positions.push_back({f.position, f.descriptor, f.fname, f.conceptText});
        }
        lastPosition = f.position;
    }
    for (const auto& f : set.fixed) {
        out.fixedValues.push_back({f.position, f.marker, f.text});
    }
    return out;
}

// Moves the vector into a heap StringList whose ownership passes to the returned holder.
StringListHolder Strings(std::vector<std::string> v)
{
    return StringListHolder(new StringList(std::move(v)));
}

// Returns the printable ASCII characters 0x20 to 0x7E that the bits allow, in ascending order.
// Free text, or the kCharFree bit, admits all 95 of them without asking CharAllowed.
std::string AllowedCharacters(int bits, bool freeText)
{
    std::string out;
    if (freeText || (bits & Cat::kCharFree)) {
        for (int c = 0x20; c < 0x7F; ++c) {
            out += static_cast<char>(c);
        }
        return out;
    }
    for (int c = 0x20; c < 0x7F; ++c) {
        if (CharAllowed(bits, static_cast<unsigned char>(c))) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Copies s, including its terminating NUL, into malloc'd memory, so the caller releases it with
// free and not delete. It throws bad_alloc rather than returning null.
char* MallocText(const std::string& s)
{
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C text, freed by the caller
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (!p) {
        throw std::bad_alloc();
    }
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Chooses the character bits in priority order: a nonzero option wins, then the resolved field's
// format, then the class's charOption. For example, option 0, an unresolvable field and a null cls
// give 0.
int CharBitsFor(const CLASS_DEFINITION_T* cls, const FieldId& field, int option)
{
    if (option) {
        return option;
    }
    if (ResolvedField r = ResolveField(field)) {
        return r.format->chars;
    }
    return cls ? cls->charOption : 0;
}

} // namespace

MsgDefHolder GetMsgDef(const MsgId& id)
{
    // The definition is built from whatever view RequireView yields for id, and the holder takes
    // ownership of the new record at once.
    TypeView type = RequireView(id);
    return MsgDefHolder(BuildMsgDef(type));
}

// Besides the message definition, this collects the definition of each set the message's entries
// name, plus four extra keys. Each set appears at most once.
std::tuple<MsgDefHolder, SetDefListHolder> GetDeepMsgDef(const MsgId& id)
{
    TypeView type = RequireView(id);
    MsgDefHolder def(BuildMsgDef(type));
    auto list = std::make_unique<_SET_DEFINITION_LIST_T>();
    // Keys already in the list are skipped, so a set used by several entries, or also named among
    // the extra keys, appears once. Keys the package doesn't define are left out without error.
    auto add = [&](const std::string& key) {
        if (list->Find(key)) {
            return;
        }
        if (const Cat::SetDef* s = type.Pkg().FindSet(key)) {
            list->sets.push_back(BuildSetDef(type.Pkg(), *s));
        }
    };
    for (const auto& e : type.Msg().entries) {
        if (e.kind == Cat::EntryKind::Set) {
            add(e.key);
        }
    }
    // These keys are added after the message's own sets, whether or not the message lists them,
    // but only where the package defines them.
    for (const char* key : {"AMPN", "NARR", "RMKS", "UNRECOG"}) {
        add(key);
    }
    return {def, SetDefListHolder(list.release())};
}

// Tries lemc/cls as a message type first. Only if that fails is it resolved as a field format,
// which also fills the kind, check, length and character members. When neither lookup succeeds, it
// throws kNotInstalled.
ClassDefHolder GetClsDef(const ClassId& cls, const LemcId& lemc)
{
    auto cat = Cat::CurrentCatalogue();
    if (Cat::TypeRef t = cat->Find(lemc.name, cls.name)) {
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C record, released by its F_ function
        auto* def = new CLASS_DEFINITION_T;
        def->classId = t.message->identifier;
        def->name = t.message->longName;
        // Only the first character of the package's no-data text is kept.
        def->noDataMarker = t.package->noData[0];
        def->standard = t.package->standardCode;
        def->type = t.package->IsBinary() ? kClassTypeBinary : 0;
        return ClassDefHolder(def);
    }
    // Looks cls.name up as a format under lemc.name, using lemc.name twice and an empty last
    // member, in the member order FieldId declares.
    ResolvedField f = ResolveField(FieldId{lemc.name, cls.name, lemc.name, ""});
    if (!f) {
        throw Exception(kNotInstalled, "The class " + cls.name + " (" + lemc.name + ") is not installed",
                        cls.name);
    }
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C record, released by its F_ function
    auto* def = new CLASS_DEFINITION_T;
    def->classId = f.format->id;
    def->name = f.format->name;
    def->noDataMarker = f.package->noData[0];
    def->standard = f.package->standardCode;
    def->type = f.package->IsBinary() ? kClassTypeBinary : 0;
    def->kind = f.format->kind;
    def->format = f.format->check;
    def->minLength = f.format->minLength;
    def->maxLength = f.format->maxLength;
    def->charOption = f.format->chars;
    return ClassDefHolder(def);
}

// Lists the composite field's components in format order. Each name joins the component format's
// num (or the raw format key when that format is missing) with the component number; for example,
// num "12" and number 3 give "12/3".
CmpListHolder GetCmpFldDef(const FieldId& field)
{
    ResolvedField f = RequireField(field);
    auto list = std::make_unique<CMPFLD_LIST_T>();
    for (const auto& c : f.format->components) {
        const Cat::Format* cf = f.package->FindFormat(c.format);
        ComponentDef d;
        d.name = (cf ? cf->num : c.format) + "/" + std::to_string(c.number);
        d.fieldClass = c.format;
        d.label = c.name;
        d.minLength = cf ? cf->minLength : 0;
        d.maxLength = cf ? cf->maxLength : 0;
        d.occurrence = c.occurrence;
        d.charOption = cf ? cf->chars : 0;
        list->components.push_back(std::move(d));
    }
    return CmpListHolder(list.release());
}

// Null text is treated as empty. Non-composite fields, and values equal to the package's no-data
// text, come back unsplit as a one-element list. Only 'C' formats go through SplitComposite.
StringListHolder SplitField(const FieldId& field, const char* text)
{
    ResolvedField f = RequireField(field);
    std::string value = text ? text : "";
    if (f.format->kind != 'C' || value == f.package->noData) {
        return Strings({value});
    }
    return Strings(SplitComposite(*f.package, *f.format, value));
}

std::string FieldPlaceFault(const MsgId& id, const MtfNode* container, const MtfNode* child)
{
    return PlaceFault(RequireView(id), container, child);
}

// A field that can't be resolved yields three empty lists rather than an exception. Otherwise the
// lists are parallel, with one element per legal value in format order.
std::tuple<StringListHolder, StringListHolder, StringListHolder> GetLegalFieldValues(const FieldId& field)
{
    std::vector<std::string> codes, descriptions, explanations;
    if (ResolvedField f = ResolveField(field)) {
        for (const auto& v : f.format->values) {
            codes.push_back(v.code);
            descriptions.push_back(v.description);
            explanations.push_back(v.description);
        }
    }
    return {Strings(std::move(codes)), Strings(std::move(descriptions)), Strings(std::move(explanations))};
}

// Each range becomes "low-high"; for example, lowText "1" and highText "99" give "1-99". Units and
// descriptions are kept in parallel lists in the same order.
std::tuple<StringListHolder, StringListHolder, StringListHolder> GetRangeSpec(const FieldId& field)
{
    std::vector<std::string> codes, units, descriptions;
    if (ResolvedField f = ResolveField(field)) {
        for (const auto& r : f.format->ranges) {
            codes.push_back(r.lowText + "-" + r.highText);
            units.push_back(r.unit);
            descriptions.push_back(r.description);
        }
    }
    return {Strings(std::move(codes)), Strings(std::move(units)), Strings(std::move(descriptions))};
}

char* LegalChars(const CLASS_DEFINITION_T* cls, const FieldId& field, int option, int flag)
{
    // The returned text is malloc'd, and the caller must free it.
    return MallocText(DescribeChars(CharBitsFor(cls, field, option)));
}

void GetLegalChars(const CLASS_DEFINITION_T* cls, const FieldId& field, int option, bool freeText,
                   std::string& out)
{
    // Overwrites out with the allowed characters, chosen by the same priority as LegalChars, and
    // expanded to all printable characters when freeText is true.
    out = AllowedCharacters(CharBitsFor(cls, field, option), freeText);
}

} // namespace Forms::Engine
