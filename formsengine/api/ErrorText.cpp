// Public error text functions: descriptions of error records and replaceable error texts.
#include "formsengine/Engine.h"
#include "formsengine/core/FieldCheck.h"
#include "formsengine/core/TypeView.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace Forms::Engine {

namespace {

// Guards g_customTexts, which SetErrorString writes and ErrorNumberText reads, possibly from
// different threads.
std::mutex g_textMutex;
// Replacement texts keyed by error number. An entry here overrides BuiltInText for that number.
std::map<unsigned, std::string> g_customTexts;

// Default texts for the error numbers the engine knows. Any other number, including gaps such as
// 14, falls back to the generic "Message error".
const char* BuiltInText(int number)
{
    switch (number) {
    case 1:
        return "Field content is not valid";
    case 2:
        return "Mandatory field is empty";
    case 3:
        return "Mandatory set or segment is missing";
    case 4:
        return "Field descriptor does not match the field position";
    case 5:
        return "Set not recognised";
    case 6:
        return "Set is out of order";
    case 7:
        return "Set occurs more often than allowed";
    case 8:
        return "Too many fields";
    case 9:
        return "Set is not terminated";
    case 10:
        return "Text outside the message";
    case 11:
        return "Sub-field content is not valid";
    case 12:
        return "Message identification does not match the template";
    case 13:
        return "Field descriptors were corrected";
    case 15:
        return "Binary message cannot be decoded";
    case 28:
        return "Unknown field descriptor";
    case 20001:
        return "Message is embedded in other text";
    case 20007:
        return "Parts of the message will be removed when it is formatted";
    default:
        return "Message error";
    }
}

// Uppercases the first character of each run of letters and digits and lowercases the rest. Any
// non-alphanumeric character starts a new word, so "MSG ID-REF" becomes "Msg Id-Ref".
std::string TitleCase(const std::string& s)
{
    std::string out = s;
    bool start = true;
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        start = !std::isalnum(u);
    }
    return out;
}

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

} // namespace

static std::string ErrorNumberText(int number)
{
    // The text is copied out while the lock is held, so the result stays valid even if another
    // thread later changes the map.
    std::lock_guard lock(g_textMutex);
    // The number is cast to unsigned, the map's key type, so a negative number matches the code
    // SetErrorString stored for the same bit pattern.
    auto it = g_customTexts.find(static_cast<unsigned>(number));
    return it != g_customTexts.end() ? it->second : BuiltInText(number);
}

// A null text removes the override and restores the built-in text. A non-null text is copied into
// the map, replacing any earlier one.
void SetErrorString(unsigned code, const char* text)
{
    std::lock_guard lock(g_textMutex);
    if (text) {
        g_customTexts[code] = text;
    } else {
        g_customTexts.erase(code);
    }
}

char* GenerateErrorDesc(const MsgId& id, _MSG_ERRORCODE_LIST_T* record, const MESSAGE_DEFINITION_T* def,
                        bool setNames, bool captions, bool longDesc, bool formatDesc,
                        char*** formatProperties)
{
    // A null record gives an empty malloc'd string, and in that case *formatProperties is left
    // unchanged.
    if (!record) {
        return MallocText("");
    }
    TypeView type = RequireView(id);
    std::string text = ErrorNumberText(record->errorNumber);
    const Cat::FieldEntry* entry = nullptr;
    // Set and segment nodes have no field entry, so only other nodes look up their field
    // definition, which supplies the caption and the format.
    if (record->node && record->node->GetType() != kMtfSet && record->node->GetType() != kMtfSegment) {
        entry = type.FieldOf(record->node->GetSetNumber(), record->node->GetFieldNumber());
    }
    // The long set name is used only when setNames is requested and the name is nonempty;
    // otherwise the short name is used.
    std::string setName = setNames && record->longSetName[0] ? record->longSetName : record->setName;
    if (!captions) {
        setName = TitleCase(setName);
    }
    if (longDesc) {
        if (record->fieldNumber > 0) {
            text += " in field " + std::to_string(record->fieldNumber);
            if (entry) {
                text += " (" + (captions ? entry->name : TitleCase(entry->name)) + ")";
            }
            text += " of";
        } else {
            text += " in";
        }
        text += " set " + setName;
        if (record->line > 0) {
            text += " (line " + std::to_string(record->line) + ")";
        }
        if (!record->detail.empty()) {
            text += ": " + record->detail;
        }
    }
    const Cat::Format* fmt = entry ? type.FormatOf(*entry) : nullptr;
    if (formatDesc && fmt) {
        // A maxLength of 0 is shown as "unlimited"; for example, minLength 1 and maxLength 0 give
        // "1-unlimited".
        std::string length = std::to_string(fmt->minLength) + "-" +
                             (fmt->maxLength ? std::to_string(fmt->maxLength) : std::string("unlimited"));
        std::string rule;
        // Only 'L', 'P', and 'N' with at least one range produce a rule text. For 'N', only the
        // first range is shown. Other checks leave the rule empty.
        if (fmt->check == 'L') {
            rule = "legal values: " + std::to_string(fmt->values.size());
        } else if (fmt->check == 'N' && !fmt->ranges.empty()) {
            rule = "range: " + fmt->ranges.front().lowText + "-" + fmt->ranges.front().highText;
        } else if (fmt->check == 'P') {
            rule = "pattern: " + fmt->pattern;
        }
        text += " [format " + fmt->name + ", length " + length + "]";
        // The caller receives four malloc'd strings (name, length, character description, rule) in
        // a calloc'd array, and frees each string and then the array. When no format description
        // is produced, *formatProperties is set to null instead.
        if (formatProperties) {
            std::string props[4] = {fmt->name, length, DescribeChars(fmt->chars), rule};
            // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C text, freed by the caller
            char** array = static_cast<char**>(std::calloc(4, sizeof(char*)));
            // calloc zero-fills the array, so the cleanup below frees only the strings already
            // made, since free on a null pointer does nothing.
            if (!array) {
                throw std::bad_alloc();
            }
            try {
                for (int i = 0; i < 4; ++i) {
                    array[i] = MallocText(props[i]);
                }
            } catch (...) {
                for (int i = 0; i < 4; ++i) {
                    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): drops the C texts made so far
                    std::free(array[i]);
                }
                // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): drops the C texts made so far
                std::free(array);
                // Rethrows after the cleanup, so the caller never receives a partly filled array.
                throw;
            }
            *formatProperties = array;
        }
    } else if (formatProperties) {
        *formatProperties = nullptr;
    }
    return MallocText(text);
}

} // namespace Forms::Engine
