// Definition and result records the forms engine hands out (message, set, class and component
// definitions, error lists, ghost items, template lists, schema package lists) and their release
// functions, which are the deleters of the engine's shared holders.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Forms::Engine {

struct MtfNode;

// Flags of a message definition's set list entry.
constexpr unsigned kSetRepeatable = 1;

// Standard codes of class definitions.
enum StandardCode : int
{
    kStdAdatp3 = 1,
    kStdScodaf = 2,
    kStdUsmtf = 4,
    kStdAdforms = 8,
    kStdVmf = 16,
    kStdOthgold = 32,
    kStdTedir = 64,
    kStdUnknown = -1,
};
constexpr int kClassTypeBinary = 16;

// One entry of a message's set list: a set, or a segment marker "(START)" / "(END)".
struct MsgDefSetEntry
{
    int number = 0;        // 1-based place in the list
    std::string shortName; // set key, "(START)" or "(END)"
    std::string longName;
    std::string description; // e.g. the text indicator of a GENTEXT entry
    char occurrence = 'O';   // 'M' mandatory, 'O' optional, 'C' conditional
    char alternative = ' ';  // letter shared by alternative sets, blank when none
    unsigned flags = 0;      // kSetRepeatable
    int endNumber = 0;       // "(START)": number of its "(END)"; "(END)": number of its "(START)"
};

struct MsgDefPseudoSet
{
    int number = 0; // 995 UNRECOG, 996 AMPN, 997 NARR, 998 RMKS
    std::string shortName;
    std::string longName;
};

// A fixed field value for one set of the message ('!' = read-only).
struct MsgDefFixedValue
{
    int setNumber = 0;
    int position = 0;
    char marker = ' ';
    std::string text;
};

struct MESSAGE_DEFINITION_T
{
    std::string identifier;
    std::string baseline;
    std::string urn;
    std::string longName;
    int standard = kStdAdatp3;
    int entryCount = 0; // highest set number
    int remarks = 0;    // 1 when the message takes remarks (RMKS)
    std::vector<MsgDefSetEntry> sets;
    std::vector<MsgDefPseudoSet> pseudoSets;
    std::vector<MsgDefFixedValue> fixedValues;

    const MsgDefSetEntry* Entry(int number) const
    {
        return number >= 1 && number <= static_cast<int>(sets.size()) ? &sets[number - 1] : nullptr;
    }
};
void F_MESSAGE_DEFINITION_T_P(MESSAGE_DEFINITION_T* def);

// One field list entry of a set: alternatives and group members are entries of their own; the
// 1-based index in the list is the field number of nodes.
struct FieldDefEntry
{
    std::string key;         // "ffirn/fudn"
    std::string fieldClass;  // format reference, e.g. "F014"
    std::string displayName; // "LATITUDE AND LONGITUDE"
    std::string descriptor;  // "POS" (field descriptor "POS:value")
    int position = 0;        // field position in the set (alternatives share it)
    char kind = 'A';         // 'C' composite, 'F' free text, 'A' other
    char format = 'X';       // 'L' legal values, 'N' numeric ranges, 'P' pattern, 'X' characters only
    int group = 0;           // field group number, 0 when none
    int groupMax = 0;        // most occurrences of the group
    char occurrence = 'O';
    int charOption = 0; // legal character bits: 1 A-Z, 2 0-9, 4 blank, 8 special, 16 a-z, 32 free
    int minLength = 0;
    int maxLength = 0; // 0 = unlimited
    std::string defaultText;
    std::string explanation;
    std::string definition;
    std::string description;
    std::string pickerName;   // written by the caller
    std::string pickerFormat; // written by the caller
};

struct SetFixedValue
{
    int position = 0;
    char marker = ' ';
    std::string text;
};

// Texts of a field position: descriptor, field name and concept.
struct PositionText
{
    int position = 0;
    std::string descriptor;
    std::string fname;
    std::string conceptText;
};

struct SET_DEFINITION_T
{
    std::string key;
    std::string longName;
    std::vector<FieldDefEntry> fields;
    std::vector<SetFixedValue> fixedValues;
    std::vector<PositionText> positions;

    const FieldDefEntry* Field(int number) const
    {
        return number >= 1 && number <= static_cast<int>(fields.size()) ? &fields[number - 1] : nullptr;
    }
};

// The set definitions a message uses (also AMPN, NARR, RMKS and UNRECOG), in first-use order.
struct _SET_DEFINITION_LIST_T
{
    std::vector<SET_DEFINITION_T> sets;

    const SET_DEFINITION_T* Find(const std::string& key) const
    {
        for (const auto& s : sets) {
            if (s.key == key) {
                return &s;
            }
        }
        return nullptr;
    }
};
void F_SET_DEFINITION_LIST_T(_SET_DEFINITION_LIST_T* list);

// A message class (baseline, identifier) or a field class (format).
struct CLASS_DEFINITION_T
{
    std::string classId;
    std::string name;
    char noDataMarker = '-';
    int standard = kStdAdatp3;
    int type = 0; // kClassTypeBinary for binary messages
    char kind = 'A';
    char format = 'X';
    int minLength = 0;
    int maxLength = 0;
    int charOption = 0;
};
void F_CLASS_DEFINITION_T_P(CLASS_DEFINITION_T* def);

// Components of a composite field, in order.
struct ComponentDef
{
    std::string name;       // field key of the component
    std::string fieldClass; // its format
    std::string label;
    int minLength = 0;
    int maxLength = 0;
    char occurrence = 'M';
    int charOption = 0;
};

struct CMPFLD_LIST_T
{
    std::vector<ComponentDef> components;
};
void F_CMPFLD_LIST_T(CMPFLD_LIST_T* list);

// One error of a validation, parse or identification, chained through next.
struct _MSG_ERRORCODE_LIST_T
{
    _MSG_ERRORCODE_LIST_T* next = nullptr;
    int errorNumber = 0;
    int line = 0;
    int startColumn = 0;
    int endColumn = 0;
    char segmentName[100] = {};
    char setName[100] = {};
    char longSetName[100] = {};
    int ghostNumber = 0;
    int segmentNumber = 0;
    int setNumber = 0;
    int fieldNumber = 0;
    int componentNumber = 0;
    int setDefinitionNumber = 0;
    MtfNode* node = nullptr; // valid only while the tree is unchanged
    std::string detail;
    std::string value;
};
void F_MSG_ERRORCODE_LIST_T(_MSG_ERRORCODE_LIST_T* list);

// Sets and segments that could be inserted after the position-th node of a level.
struct _GHOST_ITEM_T
{
    _GHOST_ITEM_T* next = nullptr;
    int position = 0;
    int first = 0;
    int last = 0;
    _GHOST_ITEM_T* children = nullptr;
};
void F_GHOST_ITEM_T(_GHOST_ITEM_T* list);

// One template of a template list; deleting the first entry deletes the chain.
struct MtfTemplateList
{
    MtfTemplateList() = default;
    MtfTemplateList(const MtfTemplateList&) = delete;
    MtfTemplateList& operator=(const MtfTemplateList&) = delete;
    ~MtfTemplateList();

    MtfTemplateList* next = nullptr;
    std::string name;
    std::string description;
    std::string templateText;
    std::string language;
    std::string standard;
    int classification = 0;
    int useForCreation = 1;
    int activeBaseline = 1;
    std::uint8_t userTemplate = 0;
    std::int64_t lastUsed = 0;
    std::string identifier;
    std::string baseline;
    std::string basicTemplate;
    int number = 0;
};

// A template entry of a schema package record.
struct LmcTemplateEntry
{
    std::string baseline;
    std::string templateName;
    std::uint8_t state = 1; // 1 active, 2 inactive, 3 hidden
    int prepare = 'Y';
    std::string startDate;
    std::string endDate;
    int classification = 0;
    std::string identifier;
};

// A schema package record.
struct MtfMfmLmcList
{
    std::string identifier;
    std::vector<std::shared_ptr<LmcTemplateEntry>> templates;
    std::string name;
    std::string version;
    std::string comment;
    std::uint8_t active = 1; // 1 active, 2 inactive
};

using StringList = std::vector<std::string>;

// Help pages generated for a message type, keyed by file name; shared with the generator thread.
// The engine's thread and the generator thread both read and write `pages` under `mutex` only.
struct HelpMap
{
    std::mutex mutex;
    std::map<std::string, std::string> pages;
};

} // namespace Forms::Engine
