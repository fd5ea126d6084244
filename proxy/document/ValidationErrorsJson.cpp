// Validation error records to JSON.
#include "proxy/document/ValidationErrorsJson.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "platform/MallocPtr.h"
#include "proxy/definition/ErrorNodeIndex.h"
#include "proxy/definition/MsgDefValues.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using TealConfig::GetConfigBool;

namespace TealProxy {

namespace {

using Forms::Engine::_MSG_ERRORCODE_LIST_T; // NOLINT(bugprone-reserved-identifier): the engine's record name
using Forms::Engine::MtfNode;

// The record's name slots hold 100 bytes with the terminating NUL.
constexpr std::size_t kNameSlotText = 99;

using EngineText = Platform::MallocPtr<char>;

// The format properties: an array of four malloc'd texts, itself malloc'd.
class FormatProperties
{
public:
    FormatProperties() = default;
    FormatProperties(const FormatProperties&) = delete;
    FormatProperties& operator=(const FormatProperties&) = delete;
    // Frees each of the four texts, then the array itself; std::free ignores null, so null entries
    // are harmless, and nothing is freed when the engine never filled the array.
    ~FormatProperties()
    {
        if (array_) {
            for (int i = 0; i < 4; ++i) {
                std::free(array_[i]); // NOLINT(cppcoreguidelines-owning-memory)
            }
            std::free(array_); // NOLINT(cppcoreguidelines-owning-memory)
        }
    }
    // GenerateErrorDesc writes the array's address through this pointer, and from then on this
    // object owns the array and its texts.
    char*** Out() { return &array_; }
    // Yields "" for a missing array or a null entry, so the caller can always copy exactly four
    // strings once Present() holds.
    const char* At(int i) const { return array_ && array_[i] ? array_[i] : ""; }
    bool Present() const { return array_ != nullptr; }

private:
    char** array_ = nullptr;
};

// Copies at most 99 bytes plus the NUL into the 100-byte slot. The cut falls at a character
// boundary, so a long name never ends in half a UTF-8 character.
void StoreName(char (&slot)[100], const std::string& text)
{
    const std::string cut = CutAtCharacter(text, kNameSlotText);
    std::memcpy(slot, cut.c_str(), cut.size() + 1);
}

// The engine's malloc'd description is owned by EngineText and freed when it goes out of scope; a
// null result from the engine becomes an empty string.
std::string Describe(const Forms::Engine::MsgId& msgId, _MSG_ERRORCODE_LIST_T* record,
                     const Forms::Engine::MESSAGE_DEFINITION_T* definition, bool setNames, bool captions,
                     bool longDesc, bool formatDesc, FormatProperties* properties)
{
    EngineText text(Forms::Engine::GenerateErrorDesc(msgId, record, definition, setNames, captions, longDesc,
                                                     formatDesc, properties ? properties->Out() : nullptr));
    return text ? std::string(text.get()) : std::string();
}

// The set names of the record replaced by the display name of the set the error lies in.
bool SubstituteSetName(MsgDefValues& view, const ErrorNodeIndex& positions, _MSG_ERRORCODE_LIST_T& record)
{
    // Looks up the tree node for the record's segment and set numbers and its node; without a node
    // the engine's own names stay.
    MtfNode* node = positions.Find(record.segmentNumber, record.setNumber, record.node);
    if (!node) {
        return false;
    }
    // A display name from the view replaces both the short and the long set name.
    const std::string display = view.DisplaySectionName(node->GetSetNumber(), node);
    if (!display.empty()) {
        StoreName(record.setName, display);
        StoreName(record.longSetName, display);
        return true;
    }
    // An unrecognised set keeps its own node name as the long name and reports "UNRECOG" as the
    // short one. A true result makes WriteErrors turn captions on for this record.
    if (IsUnrecognisedSetId(node->GetSetNumber())) {
        StoreName(record.longSetName, node->GetName());
        StoreName(record.setName, "UNRECOG");
        return true;
    }
    return false;
}

struct Hidden
{
    bool set = false;
    bool field = false;
};

// Nothing counts as hidden without a view, without a positive set definition number, with
// ignoreHidden, without template settings, or when the template does not apply its hidden
// settings. A set also counts as hidden when any of its ancestors is a hidden set.
Hidden HiddenParts(MsgDefValues* view, const ErrorNodeIndex* positions, const _MSG_ERRORCODE_LIST_T& record,
                   bool ignoreHidden)
{
    Hidden hidden;
    if (!view || record.setDefinitionNumber <= 0 || ignoreHidden) {
        return hidden;
    }
    const Forms::Engine::MtfTemplate* settings = view->GetTemplateSettings();
    if (!settings || !settings->GetApplyHiddenSettings()) {
        return hidden;
    }
    hidden.set = settings->IsSetHidden(record.setDefinitionNumber);
    if (!hidden.set && positions) {
        for (const MtfNode* ancestor :
             positions->Ancestors(record.segmentNumber, record.setNumber, record.node)) {
            if (ancestor && settings->IsSetHidden(ancestor->GetSetNumber())) {
                hidden.set = true;
                break;
            }
        }
    }
    hidden.field =
        record.fieldNumber > 0 && settings->IsFieldHidden(record.setDefinitionNumber, record.fieldNumber);
    return hidden;
}

// Only positive numbers move, because 0 or less means the record has no such position. Example:
// set 3 with offset 4 becomes 7, while set 0 stays 0.
int Shifted(int number, int offset)
{
    return number > 0 && offset > 0 ? number + offset : number;
}

// The error objects as values in an array.
class TreeObject
{
public:
    explicit TreeObject(JsonUtil::Value& object) : object_(object) {}
    void Int(const char* name, int value) { JsonUtil::SetInt(object_, name, value); }
    void String(const char* name, const std::string& value) { JsonUtil::SetString(object_, name, value); }
    void Strings(const char* name, const std::vector<std::string>& values)
    {
        JsonUtil::Value& array = JsonUtil::AddNode(object_, name, JsonUtil::NodeKind::Array);
        for (const std::string& value : values) {
            // Array elements carry no name, so the empty name is passed.
            JsonUtil::SetString(array, "", value);
        }
    }

private:
    JsonUtil::Value& object_;
};

struct TreeList
{
    JsonUtil::Value& array;
    // Each call appends a fresh object node to the array and returns a writer over it.
    TreeObject Object() { return TreeObject(JsonUtil::AddNode(array, nullptr, JsonUtil::NodeKind::Object)); }
};

// The error objects written straight into the answer's text.
struct TextList
{
    JsonUtil::ArrayText& array;
    // Each call opens the next element of the streamed array, so objects must be finished in
    // order.
    JsonUtil::ObjectText Object() { return JsonUtil::ObjectText(array.Element()); }
};

// One implementation for both forms of the list: List::Object() opens the next error object.
template <typename List>
void WriteErrors(MsgDefValues* view, List& list, _MSG_ERRORCODE_LIST_T* errors,
                 const Forms::Engine::MsgId& msgId, MtfNode* tree, int segmentBase, int setBase,
                 bool ignoreHidden)
{
    if (!errors) {
        return;
    }
    // Example: setBase 5 gives offset 4, so set 3 is reported as 7. With setBase 0 and segmentBase
    // 2 the offset is 1. Two zero bases give offset 0.
    int offset = 0;
    if (setBase > 0) {
        offset = setBase - 1;
    } else if (segmentBase > 0) {
        offset = segmentBase - 1;
    }
    // Both the setting and the message definition are fetched once for the whole list, not once
    // per record.
    const bool setNames = GetConfigBool(ConfigKeys::SetNames, true);
    const Forms::Engine::MsgDefHolder definition = Forms::Engine::GetMsgDef(msgId);
    // Every record names its place by numbers: one walk of the tree answers them all.
    std::optional<ErrorNodeIndex> positions;
    if (tree && view) {
        positions.emplace(tree, *view);
    }

    for (_MSG_ERRORCODE_LIST_T* record = errors; record; record = record->next) {
        // Recomputed for each record because a substituted set name forces captions on for that
        // record only.
        bool captions = !GetConfigBool(ConfigKeys::ConvertCaptions, false);

        // The shift comes first: a shifted list belongs to a part of the message while the tree is
        // the whole message, so every lookup in the tree needs the shifted numbers.
        record->segmentNumber = Shifted(record->segmentNumber, offset);
        record->setNumber = Shifted(record->setNumber, offset);

        // Substitution needs the position index and a positive set number, and it rewrites the
        // record's name slots in place.
        if (positions && record->setNumber > 0 && SubstituteSetName(*view, *positions, *record)) {
            captions = true;
        }
        const Hidden hidden = HiddenParts(view, positions ? &*positions : nullptr, *record, ignoreHidden);

        auto object = list.Object();
        object.Int("errorNumber", record->errorNumber);
        object.Int("lineNumber", record->line);
        object.Int("startColumnNumber", record->startColumn);
        object.Int("endColumnNumber", record->endColumn);
        object.String("segmentSfi", record->segmentName);
        object.String("setSfi", record->setName);
        object.String("longSetSfi", record->longSetName);
        // A hidden set withholds every number that places the error. A hidden field withholds only
        // the field and component numbers.
        if (!hidden.set) {
            object.Int("ghostNumber", record->ghostNumber);
            // A negative base reports 0 here, even though the record keeps its shifted number.
            object.Int("segmentNumber", segmentBase < 0 ? 0 : record->segmentNumber);
            object.Int("setNumber", setBase < 0 ? 0 : record->setNumber);
            if (!hidden.field) {
                object.Int("fieldNumber", record->fieldNumber);
                object.Int("componentNumber", record->componentNumber);
            }
        }
        // There are three descriptions: long, short, and long with format. Only the formatted one
        // asks the engine for the four format properties.
        object.String("errorDesc",
                      Describe(msgId, record, definition.Get(), setNames, captions, true, false, nullptr));
        object.String("errorShortDesc",
                      Describe(msgId, record, definition.Get(), setNames, captions, false, false, nullptr));
        // Declared inside the loop, so each record's property texts are freed when its iteration
        // ends.
        FormatProperties properties;
        object.String("errorFormatDesc",
                      Describe(msgId, record, definition.Get(), setNames, captions, true, true, &properties));
        std::vector<std::string> formatProperties;
        // The array gets four entries when the engine returned properties; otherwise it is written
        // empty.
        if (properties.Present()) {
            for (int i = 0; i < 4; ++i) {
                formatProperties.emplace_back(properties.At(i));
            }
        }
        object.Strings("formatProperties", formatProperties);
        if (positions && !hidden.set) {
            const std::vector<MtfNode*> chain =
                positions->Ancestors(record->segmentNumber, record->setNumber, record->node);
            // An empty ancestor chain yields an empty section and an empty path. Otherwise the
            // section number comes from the chain's first node, and the path lists the chain's
            // node ids in reverse order.
            object.String("section", chain.empty() ? std::string() : positions->SectionNumber(chain.front()));
            std::vector<std::string> path;
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                path.push_back(Forms::Engine::NodeIdText(*it));
            }
            object.Strings("sectionPath", path);
        }
    }
}

} // namespace

// Example: "abé" is 4 bytes (é is 0xC3 0xA9). With maxBytes 3, text[3] is a continuation byte, so
// back steps to 2. The lead byte 0xC3 means a length of 2, and 2 + 2 > 3, so end becomes 2 and the
// result is "ab".
std::string CutAtCharacter(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that would be cut.
    std::size_t back = end;
    // Indexing at maxBytes is valid because text is longer than maxBytes at this point.
    while (back > 0 && (static_cast<unsigned char>(text[back]) & 0xC0U) == 0x80U) {
        --back;
    }
    // When back equals end, the byte at end starts a character, so cutting there splits nothing.
    if (back < end) {
        const auto lead = static_cast<unsigned char>(text[back]);
        std::size_t length = 1;
        if ((lead & 0xE0U) == 0xC0U) {
            length = 2;
        } else if ((lead & 0xF0U) == 0xE0U) {
            length = 3;
        } else if ((lead & 0xF8U) == 0xF0U) {
            length = 4;
        }
        // Only a multi-byte lead whose character does not fit is dropped; anything else is not
        // UTF-8 and is cut by bytes.
        if (length > 1 && back + length > end) {
            end = back;
        }
    }
    return text.substr(0, end);
}

// Builds the error objects into the JSON value tree held by array.
void ValidationErrorsToJson(MsgDefValues* view, JsonUtil::Value& array, _MSG_ERRORCODE_LIST_T* errors,
                            const Forms::Engine::MsgId& msgId, MtfNode* tree, int segmentBase, int setBase,
                            bool ignoreHidden)
{
    TreeList list{array};
    WriteErrors(view, list, errors, msgId, tree, segmentBase, setBase, ignoreHidden);
}

// Streams the same objects as text through array, without building a value tree.
void ValidationErrorsToText(MsgDefValues* view, JsonUtil::ArrayText& array, _MSG_ERRORCODE_LIST_T* errors,
                            const Forms::Engine::MsgId& msgId, MtfNode* tree, int segmentBase, int setBase,
                            bool ignoreHidden)
{
    TextList list{array};
    WriteErrors(view, list, errors, msgId, tree, segmentBase, setBase, ignoreHidden);
}

} // namespace TealProxy
