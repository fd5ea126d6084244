// The builder's model fields: caption, value with the explanation of a coded value, position.
#include "readmode/parser/ReadModeBuilder.h"
#include "readmode/text/PositionParser.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace TealProxy::ReadMode {

using Forms::Engine::FieldDefEntry;

// A pseudo set is always free text; otherwise GENTEXT and RMKS sets are, except under the OTHGOLD
// standard.
bool ReadModeBuilder::isFreeText(int setNumber, const std::string& setKey) const
{
    if (IsPseudoSetId(setNumber)) {
        return true;
    }
    return document_.GetStandardName() != "OTHGOLD" && (setKey == "GENTEXT" || setKey == "RMKS");
}

const ReadModeBuilder::FieldPlace& ReadModeBuilder::fieldPlace(const MtfNode* node)
{
    const int setNumber = node->GetSetNumber();
    const int fieldNumber = node->GetFieldNumber();
    // Set number in the high 32 bits and field number in the low 32, each cast to unsigned first
    // so a negative number cannot spill into the other half; set 5, field 3 gives
    // 0x0000000500000003.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(setNumber)) << 32) |
                              static_cast<std::uint32_t>(fieldNumber);
    // Only the first sight of a key fills the place; references into an unordered_map survive
    // rehashing, so returned places stay valid.
    auto [cached, added] = fieldPlaces_.try_emplace(key);
    FieldPlace& place = cached->second;
    if (!added) {
        return place;
    }
    place.definition = document_.GetFieldDefinition(setNumber, fieldNumber);
    const std::string& setKey = document_.GetSetKey(setNumber);
    const int position = place.definition ? place.definition->position : fieldNumber;
    place.skipped = position == 1 && setKey == "GENTEXT";
    place.freeText = isFreeText(setNumber, setKey);
    // The document's label is used as is; only the fallback, the position text or else the
    // definition's display name, goes through caption conversion.
    place.caption = document_.GetFieldLabel(setNumber, position);
    if (place.caption.empty()) {
        std::string text = document_.GetFieldPositionText(node, place.definition);
        if (text.empty() && place.definition) {
            text = place.definition->displayName;
        }
        place.caption = convertCaption(text);
    }
    return place;
}

std::optional<ReadModeBuilder::FieldContent> ReadModeBuilder::fieldContent(const MtfNode* node)
{
    const FieldPlace& place = fieldPlace(node);
    if (place.skipped) {
        return std::nullopt;
    }
    static const std::string kNoLabel;
    const FieldDefEntry* definition = place.definition;
    // label and caption refer to strings that live as long as the builder: the static kNoLabel or
    // the cached place. In a free-text set only label is empty.
    std::optional<FieldContent> content{FieldContent{node->GetValueText(), Position{},
                                                     place.freeText ? kNoLabel : place.caption, place.caption,
                                                     definition && definition->kind == 'F'}};
    std::string& value = content->value;
    // An explanation is looked up only for a non-empty value of a special field type when
    // ShowItems is nonzero and the node is not position-marked.
    if (!value.empty() && options_.ShowItems != 0 && definition &&
        MsgDefHelper::IsSpecialFieldType(definition) && !document_.IsPositionMarked(node)) {
        const std::string& e = explanation(*definition, value, node);
        // With ShowItems 2 the code is replaced; with 1, value V with explanation E becomes "V :
        // E". An explanation equal to the value changes nothing.
        if (!e.empty() && e != value) {
            if (options_.ShowItems == 2) {
                value = e;
            } else if (options_.ShowItems == 1) {
                value.reserve(value.size() + 3 + e.size());
                value.append(" : ").append(e);
            }
        }
    }
    if (positionsEnabled_ && !value.empty()) {
        // Position parsing sees the final value, explanation included, and runs only after
        // setPositionsEnabled turned it on.
        parsePosition(value, content->position);
    }
    return content;
}

std::unique_ptr<Field> ReadModeBuilder::buildField(const MtfNode* node)
{
    std::optional<FieldContent> content = fieldContent(node);
    if (!content) {
        return nullptr;
    }
    std::unique_ptr<Field> field = content->wide ? std::make_unique<WideField>() : std::make_unique<Field>();
    field->positionLabel = content->caption;
    field->label = content->label;
    // Copies only the Position base part of the field.
    static_cast<Position&>(*field) = content->position;
    field->value = std::move(content->value);
    return field;
}

const std::string& ReadModeBuilder::explanation(const FieldDefEntry& definition, const std::string& value,
                                                const MtfNode* node)
{
    static const std::string kNone;
    const Explanations& entry = explanations(definition, node);
    // A value without an entry gets the static empty string, which callers test with empty().
    auto it = entry.find(value);
    return it != entry.end() ? it->second : kNone;
}

ReadModeBuilder::Explanations& ReadModeBuilder::explanations(const FieldDefEntry& definition,
                                                             const MtfNode* node)
{
    // A definition without legal values is remembered too, so the engine is asked once per key.
    auto [cached, added] = explanationCache_.try_emplace(definition.key);
    Explanations& entry = cached->second;
    if (!added) {
        return entry;
    }
    const Forms::Engine::MtfIndexedTextList* own = nullptr;
    // Template descriptions are read only when both a node and template settings exist.
    if (node && document_.GetTemplateSettings()) {
        own = document_.GetTemplateSettings()->GetLegalValueDescriptions(
            node->GetSetNumber(), node->GetFieldNumber(), node->GetComponentNumber());
    }
    const Forms::Engine::MsgId id = document_.GetMsgId();
    auto [values, descriptions, unused] = Forms::Engine::GetLegalFieldValues(
        Forms::Engine::FieldId{id.identifier, definition.fieldClass, id.basicTemplate, definition.key});
    // The empty entry stays cached, so later calls for this key never ask the engine again.
    if (!values || !descriptions) {
        return entry;
    }
    for (std::size_t i = 0; i < values->size(); ++i) {
        // Description i pairs with value i. A template description whose 1-based index is i + 1
        // overrides it, and the last such match wins. A value past the end of the description list
        // is left with empty text unless the template supplies one.
        std::string text = i < descriptions->size() ? (*descriptions)[i] : std::string();
        if (own) {
            for (const auto& description : *own) {
                if (description.index == static_cast<int>(i) + 1) {
                    text = description.text;
                }
            }
        }
        entry[(*values)[i]] = text;
    }
    return entry;
}

} // namespace TealProxy::ReadMode
