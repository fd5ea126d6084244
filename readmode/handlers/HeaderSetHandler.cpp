/*
 * Gathers the identification, operation and exercise sets at the head of a message into name/value
 * pairs, and when the run ends writes the message's header values from them. BeginSet reads each
 * set's fields whole, and Flush derives the classification, the category, the left and right
 * values and the centre line. The pairs keep the fields' display names, so lookups go by those
 * names and the first pair with a name wins.
 */
#include "readmode/handlers/HeaderSetHandler.h"

#include "readmode/text/Captions.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace TealProxy::ReadMode {

namespace {

// The order of each list is its priority: FirstOf takes the first name that has a non-empty value.
constexpr std::array<std::string_view, 5> kClassificationNames = {
    "MESSAGE SECURITY CLASSIFICATION", "MESSAGE SECURITY CLASSIFICATION EXTENDED", "SECURITY CLASSIFICATION",
    "SECURITY CLASSIFICATION EXTENDED", "MESSAGE SECURITY CLASSIFICATION, OTHER"};
constexpr std::array<std::string_view, 2> kPolicyNames = {"SECURITY POLICY", "MESSAGE SECURITY POLICY"};
constexpr std::array<std::string_view, 2> kCategoryNames = {"SECURITY CATEGORY", "MESSAGE SECURITY CATEGORY"};
constexpr std::string_view kOriginator = "ORIGINATOR";

template <typename Pairs>
std::string ValueOf(const Pairs& pairs, std::string_view name)
{
    // A linear search in which the first pair with the name wins; it gives "" when there is none.
    for (const auto& [n, value] : pairs) {
        if (n == name) {
            return value;
        }
    }
    return {};
}

// The first non-empty value of the names, in the order of the names.
template <typename Pairs, std::size_t N>
std::string FirstOf(const Pairs& pairs, const std::array<std::string_view, N>& names)
{
    for (std::string_view name : names) {
        std::string value = ValueOf(pairs, name);
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

// Names shown in their own places of the header, not in the centre line's list.
bool IsExcluded(const std::string& name)
{
    auto in = [&](const auto& list) { return std::find(list.begin(), list.end(), name) != list.end(); };
    return in(kClassificationNames) || in(kPolicyNames) || in(kCategoryNames) || name == kOriginator;
}

} // namespace

bool HeaderSetHandler::Accepts(const MtfNode* set)
{
    // Only these set keys belong to the header. Continues uses the same test, so header sets that
    // follow one another form one run.
    const std::string key = builder.document().GetSetKey(set->GetSetNumber());
    return key == "MSGID" || key == "EXER" || key == "OPER" || key == "TEST" || key == "REAL";
}

bool HeaderSetHandler::Continues(const MtfNode* set)
{
    return Accepts(set);
}

bool HeaderSetHandler::BeginSet(const MtfNode* set)
{
    const std::string key = builder.document().GetSetKey(set->GetSetNumber());
    // MSGID fills the identification pairs, OPER and REAL fill the operation pairs, and EXER and
    // TEST fill the exercise pairs. Pairs add up across sets.
    collect(set, key == "MSGID" ? identification_ : key == "OPER" || key == "REAL" ? operation_ : exercise_);
    return false;
}

void HeaderSetHandler::collect(const MtfNode* set, Pairs& pairs)
{
    MsgDefHelper& document = builder.document();
    for (const MtfNode* field = set->GetFirstChild(); field; field = field->next) {
        // Fields without text, and fields whose value counts as empty, add no pair.
        if (!field->HasText()) {
            continue;
        }
        std::string value = field->GetValueText();
        if (builder.isEmptyValue(value)) {
            continue;
        }
        const auto* definition = document.GetFieldDefinition(set->GetSetNumber(), field->GetFieldNumber());
        std::string explanation;
        // Only special field types that are not marked by position get an explanation.
        if (definition && MsgDefHelper::IsSpecialFieldType(definition) && !document.IsPositionMarked(field)) {
            explanation = builder.explanation(*definition, value, field);
        }
        // An explanation equal to the value is not repeated; value "X" with explanation "Y" gives
        // "X : Y".
        if (!explanation.empty() && explanation != value) {
            value += " : " + explanation;
        }
        // A field without a definition is filed under an empty name. IsExcluded does not match
        // that name, so its value reaches the centre line.
        pairs.emplace_back(definition ? definition->displayName : std::string(), value);
    }
}

void HeaderSetHandler::Flush()
{
    Message& message = builder.message();
    // Cleared first, so a message without identification pairs has no classification.
    message.clas.clear();
    if (!identification_.empty()) {
        const std::string policy = FirstOf(identification_, kPolicyNames);
        const std::string classification = FirstOf(identification_, kClassificationNames);
        if (classification.empty()) {
            message.clas = policy;
        } else if (!policy.empty() && classification.find(policy) == std::string::npos) {
            message.clas = policy + " " + classification;
        } else {
            message.clas = classification;
        }
    }
    message.cat = FirstOf(identification_, kCategoryNames);
    // Exercise sets take precedence, so when both kinds are present the left value is the exercise
    // nickname.
    message.left = !exercise_.empty()    ? ValueOf(exercise_, "EXERCISE NICKNAME")
                   : !operation_.empty() ? ValueOf(operation_, "OPERATION CODEWORD")
                                         : std::string();
    const std::string originator = ValueOf(identification_, kOriginator);
    message.right = originator;
    message.centre = centreLine(originator);
}

std::string HeaderSetHandler::centreLine(const std::string& originator) const
{
    const ReadModeOptions& options = builder.options();
    std::string line;
    std::vector<std::string> parts;
    // An exercise message that names its operation too shows both, the operation after the
    // exercise; its values end the exercise's part of the line.
    for (const auto& [band, caption] : {std::pair{&exercise_, &options.exerciseCaption},
                                        std::pair{&operation_, &options.operationCaption}}) {
        if (band->empty()) {
            continue;
        }
        // Writes the previous band's values joined by ", " and closed with "; " before the next
        // caption. Exercise values "E1", "E2" and operation value "O1" give "<exercise caption>:
        // E1, E2; <operation caption>: O1".
        for (std::size_t i = 0; i < parts.size(); ++i) {
            line += (i ? ", " : "") + parts[i];
        }
        if (!parts.empty()) {
            line += "; ";
        }
        parts.clear();
        line += *caption + ": ";
        for (const auto& pair : *band) {
            parts.push_back(pair.second);
        }
    }
    if (!identification_.empty()) {
        if (!originator.empty()) {
            // The from caption is given a capital first letter only when it opens the line, that
            // is, when there is no exercise or operation part.
            std::string from = line.empty() ? upperFirst(options.fromCaption) : options.fromCaption;
            parts.push_back(from + " " + originator);
        }
        // Identification values not shown elsewhere in the header join the last band's list, after
        // the originator.
        for (const auto& [name, value] : identification_) {
            if (!IsExcluded(name)) {
                parts.push_back(value);
            }
        }
    }
    // The last list is joined without a closing "; ".
    for (std::size_t i = 0; i < parts.size(); ++i) {
        line += (i ? ", " : "") + parts[i];
    }
    return line;
}

} // namespace TealProxy::ReadMode
