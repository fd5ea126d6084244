// Public validation functions.
#include "formsengine/Engine.h"
#include "formsengine/core/FieldCheck.h"
#include "formsengine/core/FieldResolve.h"
#include "formsengine/core/TypeView.h"
#include "formsengine/core/VmfNumber.h"
#include "formsengine/text/InputKind.h"
#include "formsengine/text/TextFormatter.h"
#include "formsengine/validate/Validator.h"

#include <unordered_map>

namespace Forms::Engine {

namespace {

// The places the error list takes from the formatted text: for each error without a line, its
// node and the node's ancestors (the list takes the place of the nearest one the text has), and
// nothing else, so that the table grows with the errors rather than with the whole tree.
NodeSpans PlacesNeeded(const ErrorRecs& errors)
{
    NodeSpans spans;
    spans.reserve(2 * errors.size());
    for (const ErrorRec& e : errors) {
        if (e.line != 0) {
            continue;
        }
        // An ancestor already listed has its own ancestors listed too.
        const MtfNode* n = e.node;
        while (n && spans.emplace(n, NodeSpan{}).second) {
            n = n->parent;
        }
    }
    return spans;
}

} // namespace

SharedErrorCodeList ValidateField(const MsgId& id, MtfNode* node, bool emptyMandatory)
{
    if (!node) {
        return {};
    }
    TypeView type = RequireView(id);
    int mask = kCheckFieldFormat | kCheckLegalValues | (emptyMandatory ? kCheckMandatoryFields : 0);
    ErrorRecs errors = ValidateFieldNode(type, node, mask);
    return SharedErrorCodeList(BuildErrorList(errors, node, &type));
}

std::string ValueAsWritten(const MsgId& id, const MtfNode* field, const std::string& value)
{
    if (!field || value.empty()) {
        return value;
    }
    TypeView type = RequireView(id);
    const Cat::Format* format = nullptr;
    if (field->GetType() == kMtfSubfield) {
        const MtfNode* composite = field->parent;
        const Cat::FieldEntry* entry =
            composite ? type.FieldOf(composite->GetSetNumber(), composite->GetFieldNumber()) : nullptr;
        const Cat::Format* whole = entry ? type.FormatOf(*entry) : nullptr;
        const auto component = static_cast<std::size_t>(field->GetComponentNumber());
        if (whole && component >= 1 && component <= whole->components.size()) {
            format = type.Pkg().FindFormat(whole->components[component - 1].format);
        }
    } else if (const Cat::FieldEntry* entry = type.FieldOf(field->GetSetNumber(), field->GetFieldNumber())) {
        format = type.FormatOf(*entry);
    }
    if (!format) {
        return value;
    }
    return WrittenNumber(*format, value).value_or(value);
}

SharedErrorCodeList ValidateElmField(const MsgId& id, const FieldId& component, int setNumber, int compNo,
                                     const char* value, char occurrence)
{
    ResolvedField field = RequireField(component);
    // The message type names the set in the error; the component's own field id does not.
    TypeView type = RequireView(id);
    std::string v = value ? value : "";
    ErrorRec r;
    r.setDefinition = setNumber;
    r.componentNumber = compNo < 1 ? 1 : compNo;
    if (v.empty() || v == field.package->noData) {
        if (occurrence != 'M') {
            return {};
        }
        r.number = kErrMandatoryEmpty;
        r.detail = "mandatory sub-field " + field.format->name + " is empty";
    } else {
        CheckResult c = CheckValue(*field.package, *field.format, v, kCheckFieldFormat | kCheckLegalValues);
        if (!c.error) {
            return {};
        }
        r.number = kErrSubfieldContent;
        r.detail = c.detail;
        r.value = v;
    }
    return SharedErrorCodeList(BuildErrorList({r}, nullptr, &type));
}

SharedErrorCodeList ValidateMsg(const MsgId& id, int mask, int parentSet, int pn, int epn, MtfNode* node,
                                bool setNames, bool captions)
{
    TypeView type = RequireView(id);
    ErrorRecs errors = ValidateTree(type, mask, node, pn);
    if (errors.empty()) {
        return {};
    }
    // Lines and columns are those of the formatted text of the same tree.
    NodeSpans spans = PlacesNeeded(errors);
    FormatOptions options;
    options.spans = &spans;
    options.spansOfListedNodesOnly = true;
    FormatText(type, node, options);
    // A node the text does not show has no place: the list looks further up for it.
    std::erase_if(spans, [](const auto& entry) { return entry.second.line == 0; });
    return SharedErrorCodeList(BuildErrorList(errors, node, &type, &spans));
}

SharedErrorCodeList ValidateBuffer(const MsgId& id, int mask, int pn, int epn, const RAW_T& text,
                                   bool setNames, bool captions)
{
    TypeView type = RequireView(id);
    ParsedAny parsed;
    try {
        parsed = ParseAny(type, text.View(), true, pn, epn, false, true);
    } catch (const Exception& error) {
        if (error.Code() != kCannotParse || !type.IsBinary()) {
            throw;
        }
        // Binary data that does not decode has no sets to check: the decoding is what failed.
        ErrorRec r;
        r.number = kErrBinaryDecode;
        r.detail = error.Message();
        return SharedErrorCodeList(BuildErrorList({r}, nullptr, &type));
    }
    ErrorRecs errors = SetErrorsLeftToValidation(parsed.errors, mask);
    if (parsed.tree) {
        ErrorRecs more = ValidateTree(type, mask, parsed.tree.get(), pn);
        errors.insert(errors.end(), more.begin(), more.end());
    }
    // The tree goes with this call: records must not point into it.
    for (auto& e : errors) {
        const MtfNode* set = e.node;
        while (set && set->GetType() != kMtfSet) {
            set = set->parent;
        }
        if (set) {
            e.setDefinition = set->GetSetNumber();
        }
    }
    // Lines and columns are those of the values in the text given.
    _MSG_ERRORCODE_LIST_T* list = BuildErrorList(errors, parsed.tree.get(), &type, &parsed.spans);
    for (auto* r = list; r; r = r->next) {
        r->node = nullptr;
    }
    return SharedErrorCodeList(list);
}

} // namespace Forms::Engine
