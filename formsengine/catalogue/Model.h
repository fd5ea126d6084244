// In-memory model of the message catalogue: formats (field classes), set definitions, message
// definitions and schema packages, as loaded from the definition files.
#pragma once

#include <boost/regex.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Forms::Engine::Cat {

// Legal character bits of a format (also the option handed to callers).
enum CharBits : int
{
    kCharUpper = 1,
    kCharDigit = 2,
    kCharBlank = 4,
    kCharSpecial = 8,
    kCharLower = 16,
    kCharFree = 32,
};

struct LegalValue
{
    std::string code;
    std::string description;
};

struct NumericRange
{
    long low = 0;
    long high = 0;
    std::string lowText;
    std::string highText;
    std::string description;
    std::string unit;
};

struct Component
{
    int number = 0;
    std::string format;
    std::string name;
    char occurrence = 'M';
};

struct Format
{
    std::string id;
    std::string num;
    std::string name;
    char kind = 'A';  // 'A' plain, 'C' composite, 'F' free text
    char check = 'X'; // 'L' legal values, 'N' numeric range, 'P' pattern, 'X' characters and length
    int minLength = 0;
    int maxLength = 0; // 0 = unlimited
    int chars = 0;
    std::vector<LegalValue> values;
    std::vector<NumericRange> ranges;
    std::string pattern;
    std::shared_ptr<const boost::regex> compiled;
    std::vector<Component> components;
    char vmfKind = 0; // 'N' unsigned number, 'A' 7-bit characters
    int vmfWidth = 0; // bits for 'N', characters for 'A'
    std::string explanation;
    std::string definition;
};

// When a conditional ('C') set or field is required: while a set of the message is present, or
// one of its fields is (field > 0), or holds value (when not empty).
struct Condition
{
    std::string setKey;
    int field = 0;
    std::string value;

    bool Empty() const { return setKey.empty(); }
};

struct FieldEntry
{
    int position = 0;
    std::string format;
    std::string key;
    std::string name;
    char occurrence = 'O';
    Condition condition; // for occurrence 'C'
    std::string descriptor;
    std::string fname;
    std::string conceptText;
    std::string defaultText;
    std::string explanation;
    std::string definition;
    std::string description;
    std::string column; // header of the field's column in a columnar set
    int group = 0;
    int groupMax = 0;
};

struct FixedValue
{
    int position = 0;
    char marker = ' ';
    std::string text;
};

// One part of a set's row of fields: a single position (with its alternatives) or one repeatable
// field group.
struct LayoutPart
{
    int firstPosition = 0;
    int lastPosition = 0;
    int firstEntry = 0; // field numbers (1-based) of the part's first and last entries
    int lastEntry = 0;
    int group = 0;     // group number, 0 for a single position
    int maxRepeat = 0; // most occurrences of a group

    int Size() const { return lastPosition - firstPosition + 1; }
    bool Holds(int position) const { return position >= firstPosition && position <= lastPosition; }
};

struct SetDef
{
    std::string key;
    std::string longName;
    std::vector<FieldEntry> fields; // field number = index + 1
    std::vector<FixedValue> fixed;
    std::vector<LayoutPart> parts; // filled by the loader from fields (SetParts.h)
    bool lastTakesRest = false;    // the last field is free text read up to the end of the set
    bool columnar = false;         // written as a table: a header line, then one line per group occurrence

    int PositionCount() const
    {
        int n = 0;
        for (const auto& f : fields) {
            n = std::max(n, f.position);
        }
        return n;
    }
};

enum class EntryKind
{
    Set,
    Start,
    End,
};

struct MessageEntry
{
    EntryKind kind = EntryKind::Set;
    std::string key; // set key; "(START)" / "(END)" for markers
    char occurrence = 'O';
    char alternative = ' ';
    bool repeatable = false;
    int maxRepeat = 0;   // most occurrences of a repeatable entry, 0 = no limit
    Condition condition; // for occurrence 'C'
    std::string longName;
    std::string description;
    std::vector<FixedValue> fixed;
    int partner = 0; // number of the matching marker
    int parent = 0;  // number of the enclosing "(START)", 0 at top level
};

struct PseudoSet
{
    int number = 0;
    std::string key;
    std::string longName;
};

struct MessageDef
{
    std::string identifier;
    std::string longName;
    int remarks = 0;
    std::vector<PseudoSet> pseudo;
    std::vector<MessageEntry> entries; // entry number = index + 1

    const MessageEntry& Entry(int number) const { return entries.at(static_cast<std::size_t>(number - 1)); }
    int Count() const { return static_cast<int>(entries.size()); }
    const PseudoSet* Pseudo(int number) const
    {
        for (const auto& p : pseudo) {
            if (p.number == number) {
                return &p;
            }
        }
        return nullptr;
    }
};

struct TemplateDecl
{
    std::string identifier;
    std::string file;
    std::string name;
    std::string description;
    int classification = 0;
    char prepare = 'Y';
    std::string startDate; // YYYYMMDD, "0" or empty = open
    std::string endDate;
    int state = 1; // 1 active, 2 inactive, 3 hidden
};

struct Package
{
    std::string id;
    std::string folder; // absolute path of the installed package folder
    std::string name;
    std::string version;
    std::string comment;
    std::string standard; // "ADATP3", "VMF", ...
    int standardCode = 1;
    std::string baseline;
    std::string urn;
    std::string msgidStandard;
    std::string msgidVersion;
    std::string noData = "-";
    std::string language = "en";
    bool exportable = true;
    bool active = true;
    std::vector<TemplateDecl> templates;
    std::map<std::string, Format> formats;
    std::map<std::string, SetDef> sets;
    std::map<std::string, MessageDef> messages;

    bool IsBinary() const { return standard == "VMF"; }
    const Format* FindFormat(const std::string& id) const
    {
        auto it = formats.find(id);
        return it == formats.end() ? nullptr : &it->second;
    }
    const SetDef* FindSet(const std::string& key) const
    {
        auto it = sets.find(key);
        return it == sets.end() ? nullptr : &it->second;
    }
    const MessageDef* FindMessage(const std::string& identifier) const
    {
        auto it = messages.find(identifier);
        return it == messages.end() ? nullptr : &it->second;
    }
    const TemplateDecl* FindTemplate(const std::string& identifier) const
    {
        for (const auto& t : templates) {
            if (t.identifier == identifier) {
                return &t;
            }
        }
        return nullptr;
    }
};

int StandardCodeOf(const std::string& standard);

} // namespace Forms::Engine::Cat
