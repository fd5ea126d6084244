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
    ~FormatProperties()
    {
        if (array_) {
            for (int i = 0; i < 4; ++i) {
                std::free(array_[i]); // NOLINT(cppcoreguidelines-owning-memory)
            }
            std::free(array_); // NOLINT(cppcoreguidelines-owning-memory)
        }
    }
    char*** Out() { return &array_; }
    const char* At(int i) const { return array_ && array_[i] ? array_[i] : ""; }
    bool Present() const { return array_ != nullptr; }

private:
    char** array_ = nullptr;
};

void StoreName(char (&slot)[100], const std::string& text)
{
    const std::string cut = CutAtCharacter(text, kNameSlotText);
    std::memcpy(slot, cut.c_str(), cut.size() + 1);
}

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
    MtfNode* node = positions.Find(record.segmentNumber, record.setNumber, record.node);
    if (!node) {
        return false;
    }
    const std::string display = view.DisplaySectionName(node->GetSetNumber(), node);
    if (!display.empty()) {
        StoreName(record.setName, display);
        StoreName(record.longSetName, display);
        return true;
    }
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

int Shifted(int number, int offset)
{
    return number > 0 && offset > 0 ? number + offset : number;
}

} // namespace

std::string CutAtCharacter(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that would be cut.
    std::size_t back = end;
    while (back > 0 && (static_cast<unsigned char>(text[back]) & 0xC0U) == 0x80U) {
        --back;
    }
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

void ValidationErrorsToJson(MsgDefValues* view, JsonUtil::Value& array, _MSG_ERRORCODE_LIST_T* errors,
                            const Forms::Engine::MsgId& msgId, MtfNode* tree, int segmentBase, int setBase,
                            bool ignoreHidden)
{
    if (!errors) {
        return;
    }
    int offset = 0;
    if (setBase > 0) {
        offset = setBase - 1;
    } else if (segmentBase > 0) {
        offset = segmentBase - 1;
    }
    const bool setNames = GetConfigBool(ConfigKeys::SetNames, true);
    const Forms::Engine::MsgDefHolder definition = Forms::Engine::GetMsgDef(msgId);
    // Every record names its place by numbers: one walk of the tree answers them all.
    std::optional<ErrorNodeIndex> positions;
    if (tree && view) {
        positions.emplace(tree, *view);
    }

    for (_MSG_ERRORCODE_LIST_T* record = errors; record; record = record->next) {
        bool captions = !GetConfigBool(ConfigKeys::ConvertCaptions, false);

        // The shift comes first: a shifted list belongs to a part of the message while the tree is
        // the whole message, so every lookup in the tree needs the shifted numbers.
        record->segmentNumber = Shifted(record->segmentNumber, offset);
        record->setNumber = Shifted(record->setNumber, offset);

        if (positions && record->setNumber > 0 && SubstituteSetName(*view, *positions, *record)) {
            captions = true;
        }
        const Hidden hidden = HiddenParts(view, positions ? &*positions : nullptr, *record, ignoreHidden);

        JsonUtil::Value& object = JsonUtil::AddNode(array, nullptr, JsonUtil::NodeKind::Object);
        JsonUtil::SetInt(object, "errorNumber", record->errorNumber);
        JsonUtil::SetInt(object, "lineNumber", record->line);
        JsonUtil::SetInt(object, "startColumnNumber", record->startColumn);
        JsonUtil::SetInt(object, "endColumnNumber", record->endColumn);
        JsonUtil::SetCString(object, "segmentSfi", record->segmentName);
        JsonUtil::SetCString(object, "setSfi", record->setName);
        JsonUtil::SetCString(object, "longSetSfi", record->longSetName);
        if (!hidden.set) {
            JsonUtil::SetInt(object, "ghostNumber", record->ghostNumber);
            JsonUtil::SetInt(object, "segmentNumber", segmentBase < 0 ? 0 : record->segmentNumber);
            JsonUtil::SetInt(object, "setNumber", setBase < 0 ? 0 : record->setNumber);
            if (!hidden.field) {
                JsonUtil::SetInt(object, "fieldNumber", record->fieldNumber);
                JsonUtil::SetInt(object, "componentNumber", record->componentNumber);
            }
        }
        JsonUtil::SetString(
            object, "errorDesc",
            Describe(msgId, record, definition.Get(), setNames, captions, true, false, nullptr));
        JsonUtil::SetString(
            object, "errorShortDesc",
            Describe(msgId, record, definition.Get(), setNames, captions, false, false, nullptr));
        FormatProperties properties;
        JsonUtil::SetString(
            object, "errorFormatDesc",
            Describe(msgId, record, definition.Get(), setNames, captions, true, true, &properties));
        JsonUtil::Value& list = JsonUtil::AddNode(object, "formatProperties", JsonUtil::NodeKind::Array);
        if (properties.Present()) {
            for (int i = 0; i < 4; ++i) {
                JsonUtil::SetCString(list, "", properties.At(i));
            }
        }
        if (positions && !hidden.set) {
            const std::vector<MtfNode*> chain =
                positions->Ancestors(record->segmentNumber, record->setNumber, record->node);
            JsonUtil::SetString(object, "section",
                                chain.empty() ? std::string() : positions->SectionNumber(chain.front()));
            JsonUtil::Value& path = JsonUtil::AddNode(object, "sectionPath", JsonUtil::NodeKind::Array);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                path.push_back(Forms::Engine::NodeIdText(*it));
            }
        }
    }
}

} // namespace TealProxy
