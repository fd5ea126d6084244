#include "operations/edit/NodeFromJson.h"

#include "operations/edit/EditArguments.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"

#include <algorithm>

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;
using FE::MtfNodeList;

const JsonUtil::Value* Member(const JsonUtil::Value& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() ? &*found : nullptr;
}

// A required number member of the node object at `name`: missing or of another kind, 50006 naming
// it ("message[0].children[1].pn").
int NumberMember(const JsonUtil::Value& object, const char* member, const std::string& name)
{
    const JsonUtil::Value* value = Member(object, member);
    if (value == nullptr || !value->is_number()) {
        JsonUtil::ThrowBadArgument(name + "." + member);
    }
    return JsonUtil::GetInt(object, member, 0);
}

std::string ChildName(const std::string& name, std::size_t index)
{
    return name + ".children[" + std::to_string(index) + "]";
}

// The kinds of node that have a place in the message text under a node of the kind given
// (kMtfSegment stands for the top level too): segments and sets under segments, fields and field
// groups in sets, fields in field groups.
bool KindFits(const std::string& t, int place)
{
    switch (place) {
    case FE::kMtfSegment:
        return t == "SEG" || t == "SET";
    case FE::kMtfSet:
        return t == "FLD" || t == "FGR";
    case FE::kMtfFieldGroup:
        return t == "FLD";
    default:
        return false;
    }
}

// A set or segment object without an id and without anything of its own to insert: one of the
// placeholders the browser's tree shows where a set or segment may be added, taken over with the
// node it stood in. Anything else without an id would be lost.
bool IsPlaceholder(const JsonUtil::Value& object)
{
    if (!object.is_object() || JsonUtil::HasMember(object, "id") || JsonUtil::HasMember(object, "v")) {
        return false;
    }
    const JsonUtil::Value* t = Member(object, "t");
    if (t == nullptr || (*t != "SET" && *t != "SEG")) {
        return false;
    }
    const JsonUtil::Value* children = Member(object, "children");
    return children == nullptr ||
           (children->is_array() && std::all_of(children->begin(), children->end(), IsPlaceholder));
}

std::string SetName(const ProxyDocument& document, int pn)
{
    const std::string& key = document.GetSetKey(pn);
    return key.empty() ? "set " + std::to_string(pn) : key;
}

class Builder
{
public:
    explicit Builder(ProxyDocument& document) : document_(document) {}

    // The node of the object standing at `name` under a node of kind place, with all below it,
    // each checked against its set's definition.
    MtfNodeList Build(const JsonUtil::Value& object, int place, const std::string& name,
                      const MtfNode* referenceRow, int depth)
    {
        if (depth > kMaxNodeDepth) {
            JsonUtil::ThrowBadArgument(name,
                                       "nodes nest deeper than " + std::to_string(kMaxNodeDepth) + " levels");
        }
        if (!object.is_object()) {
            JsonUtil::ThrowBadArgument(name, "a node is an object");
        }
        const JsonUtil::Value* kind = Member(object, "t");
        if (kind == nullptr || !kind->is_string()) {
            JsonUtil::ThrowBadArgument(name + ".t");
        }
        const std::string t = kind->get<std::string>();
        if (t != "SEG" && t != "SET" && t != "FGR" && t != "FLD") {
            JsonUtil::ThrowBadArgument(name + ".t", "a node is a SEG, SET, FGR or FLD");
        }
        if (!KindFits(t, place)) {
            JsonUtil::ThrowBadArgument(name, "a " + t + " has no place there in the message text");
        }
        const int pn = NumberMember(object, "pn", name);
        const JsonUtil::Value* children = Member(object, "children");
        if (children != nullptr && !children->is_array()) {
            JsonUtil::ThrowBadArgument(name + ".children");
        }
        if (t == "FLD") {
            return BuildField(object, pn, NumberMember(object, "an", name), name);
        }
        if (JsonUtil::HasMember(object, "v")) {
            JsonUtil::ThrowBadArgument(name + ".v", "a " + t + " holds no value of its own");
        }
        MtfNodeList node;
        if (t == "SET") {
            RequireSet(pn, name);
            node =
                children ? document_.NewSetNode(pn, true) : document_.NewSetInstance(pn, true, referenceRow);
        } else if (t == "SEG") {
            RequireSegment(pn, name);
            node = document_.NewSegmentNode(pn, true);
        } else {
            const int an = NumberMember(object, "an", name);
            const FE::FieldDefEntry* entry = document_.GetFieldDefinition(pn, an);
            if (!entry || entry->group == 0) {
                JsonUtil::ThrowBadArgument(name, SetName(document_, pn) + " has no field group at entry " +
                                                     std::to_string(an));
            }
            node = children ? document_.NewFieldGroupNode(pn, an, true)
                            : document_.NewFieldGroupInstance(pn, an, true, referenceRow);
        }
        if (!node) {
            JsonUtil::ThrowBadArgument(name);
        }
        if (children != nullptr) {
            BuildChildren(node.get(), *children, name, depth);
        }
        return node;
    }

    // Refuses a set or segment numbered pn inside a segment that does not hold it: a segment holds
    // the entries between its start and its end (and the pseudo sets). A null segment is the top
    // level, where each may stand.
    void RequireInSegment(const MtfNode* segment, int pn, const std::string& name) const
    {
        if (segment == nullptr || IsPseudoSetId(pn)) {
            return;
        }
        const FE::MsgDefSetEntry* start = document_.GetSetDefinitionEntry(segment->GetSetNumber());
        if (start && (pn <= segment->GetSetNumber() || pn >= start->endNumber)) {
            JsonUtil::ThrowBadArgument(name, SetName(document_, pn) + " is no part of the segment " +
                                                 std::to_string(segment->GetSetNumber()));
        }
    }

    // Refuses the field or field group `node` where the text form would not write it as it stands
    // among the children of its set or group.
    void RequirePlace(const MtfNode* container, const MtfNode* node, const std::string& name) const
    {
        const std::string fault = FE::FieldPlaceFault(document_.GetMsgId(), container, node);
        if (!fault.empty()) {
            JsonUtil::ThrowBadArgument(name, fault);
        }
    }

private:
    // A set of the message type: an entry of its set list (no segment's start or end) or one of the
    // pseudo sets the type takes. A set not recognised comes only from a message text, which gives
    // it the name it is written with.
    void RequireSet(int pn, const std::string& name) const
    {
        const FE::MsgDefSetEntry* entry = document_.GetSetDefinitionEntry(pn);
        const bool listed = entry && entry->shortName != "(START)" && entry->shortName != "(END)";
        const bool pseudo = IsPseudoSetId(pn) && pn != kUnrecognisedSetId && !document_.GetSetKey(pn).empty();
        if (!listed && !pseudo) {
            JsonUtil::ThrowBadArgument(name, "the message type has no set " + std::to_string(pn));
        }
    }

    // A segment is numbered by its "(START)" entry; a set's number names no segment, and such a node
    // would sit in the tree without ever reaching the text.
    void RequireSegment(int pn, const std::string& name) const
    {
        const FE::MsgDefSetEntry* entry = document_.GetSetDefinitionEntry(pn);
        if (!entry || entry->shortName != "(START)") {
            JsonUtil::ThrowBadArgument(name, "the message type has no segment " + std::to_string(pn));
        }
    }

    MtfNodeList BuildField(const JsonUtil::Value& object, int pn, int an, const std::string& name)
    {
        const FE::FieldDefEntry* entry = document_.GetFieldDefinition(pn, an);
        if (!entry) {
            JsonUtil::ThrowBadArgument(name,
                                       SetName(document_, pn) + " has no field entry " + std::to_string(an));
        }
        const JsonUtil::Value* children = Member(object, "children");
        if (children != nullptr) {
            if (entry->kind != 'C') {
                JsonUtil::ThrowBadArgument(name + ".children", "the field has no components");
            }
            if (JsonUtil::HasMember(object, "v")) {
                JsonUtil::ThrowBadArgument(name + ".v",
                                           "a composite given by its components holds no value of its own");
            }
            MtfNodeList composite = document_.NewCompositeFieldInstance(pn, an, nullptr, true);
            ApplySubfieldValues(composite.get(), *children, name);
            return composite;
        }
        MtfNodeList field = document_.NewFieldInstance(pn, an, true, nullptr);
        if (const JsonUtil::Value* v = Member(object, "v")) {
            if (!field->HasText()) {
                JsonUtil::ThrowBadArgument(name + ".v", "the composite takes its value by its components");
            }
            field->SetText(JsonUtil::TextArgument(*v, name + ".v").c_str());
        }
        return field;
    }

    // The "v" of each child object goes to the sub-field at the same place; a child beyond the
    // composite's components is refused.
    static void ApplySubfieldValues(MtfNode* composite, const JsonUtil::Value& children,
                                    const std::string& name)
    {
        MtfNode* sub = composite->GetFirstChild();
        for (std::size_t i = 0; i < children.size(); ++i, sub = sub->next) {
            const std::string child = ChildName(name, i);
            if (sub == nullptr) {
                JsonUtil::ThrowBadArgument(child, "the composite has " + std::to_string(i) + " components");
            }
            if (!children[i].is_object()) {
                JsonUtil::ThrowBadArgument(child, "a component is an object");
            }
            if (const JsonUtil::Value* v = Member(children[i], "v")) {
                sub->SetText(JsonUtil::TextArgument(*v, child + ".v").c_str());
            }
        }
    }

    void BuildChildren(MtfNode* node, const JsonUtil::Value& children, const std::string& name, int depth)
    {
        for (std::size_t i = 0; i < children.size(); ++i) {
            const std::string child = ChildName(name, i);
            if (!JsonUtil::HasMember(children[i], "id")) {
                if (IsPlaceholder(children[i])) {
                    continue;
                }
                JsonUtil::ThrowBadArgument(child,
                                           "a node without an id is a placeholder, and this one holds what "
                                           "would be lost");
            }
            MtfNodeList part = Build(children[i], node->GetType(), child, nullptr, depth + 1);
            if (node->GetType() == FE::kMtfSegment) {
                RequireInSegment(node, part->GetSetNumber(), child);
            }
            MtfNode* appended = part.release();
            MsgDefHelper::AppendChildNode(node, appended);
            // Checked beside the children before it: of two that cannot stand together, the later
            // one is named.
            if (node->GetType() != FE::kMtfSegment) {
                RequirePlace(node, appended, child);
            }
        }
    }

    ProxyDocument& document_;
};

} // namespace

MtfNodeList BuildNodeFromJson(ProxyDocument& document, const JsonUtil::Value& object, const MtfNode* parent,
                              const std::string& name, const MtfNode* referenceRow)
{
    Builder builder(document);
    MtfNodeList node =
        builder.Build(object, parent ? parent->GetType() : FE::kMtfSegment, name, referenceRow, 1);
    if (parent && parent->GetType() == FE::kMtfSegment) {
        builder.RequireInSegment(parent, node->GetSetNumber(), name);
    }
    return node;
}

void RequireNodePlace(ProxyDocument& document, const MtfNode* container, const MtfNode* node,
                      const std::string& name)
{
    if (container && container->GetType() != FE::kMtfSegment) {
        Builder(document).RequirePlace(container, node, name);
    }
}

} // namespace TealProxy::Operations
