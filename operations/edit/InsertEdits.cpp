// insertElement and insertElements: elements built from the browser's node objects and linked
// after an element or as its first children. Every node is built and checked before the first is
// linked, so a refused call changes nothing. insertElement gives each new node its own undo record,
// insertElements one record for all of them.
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/NodeFromJson.h"
#include "operations/edit/TreeEdits.h"
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/document/DocumentSize.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;

// insertElement answers each node as it goes and pushes each record as the call's one push (so
// several nodes need a compound operation); insertElements forces its one push and answers once.
enum class Batch
{
    NodeByNode,
    AllAtOnce
};

// Whether a node object of kind t ("SEG", "SET", "FGR", "FLD") has a place in the message text
// under a node of the kind given (kMtfSegment stands for the top level too): segments and sets
// under segments, fields and field groups in sets, fields in field groups, nothing in a field.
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

int PlaceOfKind(const std::string& t)
{
    if (t == "SEG") {
        return FE::kMtfSegment;
    }
    if (t == "SET") {
        return FE::kMtfSet;
    }
    if (t == "FGR") {
        return FE::kMtfFieldGroup;
    }
    return FE::kMtfField; // a field's children are its sub-field values, not nodes of their own
}

// A node the text cannot show would be accepted and then lost on the next download: every object
// (and each child object that will be built) must fit where it goes, or the call is refused
// before anything changes.
void RequireKindsFit(const JsonUtil::Value& object, int place, const std::string& name)
{
    if (!object.is_object()) {
        return;
    }
    const auto t = object.find("t");
    if (t == object.end() || !t->is_string()) {
        return; // building the node reports what is missing or wrong
    }
    const std::string kind = t->get<std::string>();
    if (kind != "SEG" && kind != "SET" && kind != "FGR" && kind != "FLD") {
        return;
    }
    if (!KindFits(kind, place)) {
        ProxyContext::ThrowError(ErrorCode::kBadArgument, name);
    }
    const auto children = object.find("children");
    if (kind == "FLD" || children == object.end() || !children->is_array()) {
        return;
    }
    for (const JsonUtil::Value& child : *children) {
        if (child.is_object() && JsonUtil::HasMember(child, "id")) {
            RequireKindsFit(child, PlaceOfKind(kind), name);
        }
    }
}

// The values of a node built from the browser's objects, and of all below it, held as every save
// form writes them (a VMF number), as a value typed into a field is.
void HoldValuesAsWritten(const ProxyDocument& document, MtfNode* node)
{
    if (const char* text = node->GetText()) {
        const std::string value = text;
        const std::string written = FE::ValueAsWritten(document.GetMsgId(), node, value);
        if (written != value) {
            node->SetText(written.c_str());
        }
    }
    for (MtfNode* child = node->GetFirstChild(); child != nullptr; child = child->next) {
        HoldValuesAsWritten(document, child);
    }
}

// Refuses (50032) new nodes that would make the message pass the size a document may have: sets and
// segments measure on their own, fields and field groups with the set they join, tried in place and
// taken out again.
void RequireInsertionFits(ProxyDocument& document, const std::vector<FE::MtfNodeList>& built, MtfNode* after,
                          MtfNode* parent)
{
    const MtfNode* part = parent != nullptr ? ChangedPart(parent) : nullptr;
    if (part == nullptr || part->GetType() != FE::kMtfSet) {
        std::uint64_t added = 0;
        for (const FE::MtfNodeList& node : built) {
            added += MeasureNodes(document, node.get());
        }
        RequireChangedSize(document, 0, added);
        return;
    }
    (void)DocumentSize(document); // measured as it is, should it not be known yet
    const std::uint64_t before = MeasureParts(document, {part});
    std::uint64_t measured = 0;
    {
        // Each node linked as the insertion links it, and taken out again in the reverse order, also
        // when measuring fails: the built lists keep owning them.
        struct Trial
        {
            ProxyDocument& document;
            std::vector<std::pair<MtfNode*, MtfNode*>> linked; // node and the node before it
            ~Trial()
            {
                for (auto it = linked.rbegin(); it != linked.rend(); ++it) {
                    (void)TakeOutOfTree(document, it->first, it->second).release();
                }
            }
        } trial{document, {}};
        MtfNode* previous = after;
        for (const FE::MtfNodeList& node : built) {
            LinkIntoTree(document, node.get(), previous, parent);
            trial.linked.emplace_back(node.get(), previous);
            previous = node.get();
        }
        measured = MeasureParts(document, {part});
    }
    RequireChangedSize(document, before, measured);
}

// Closes the open object text of an answer after the undo state "do".
std::string AnswerText(ProxyContext& context, std::string& text)
{
    JsonUtil::Value tail = JsonUtil::Value::object();
    context.AddUndoStateToJson(tail);
    AppendMembers(text, tail);
    text += '}';
    return std::move(text);
}

std::string Insert(ProxyContext& context, const std::string& arguments, Batch batch)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    ProxyDocument& document = call->document;
    const JsonUtil::Value& args = call->arguments;
    const JsonUtil::Value& path = Required(args, "path", __LINE__);
    const std::string point = JsonUtil::RequiredString(args, "insertionPoint", kEditUnit, __LINE__);
    const JsonUtil::Value& message = Required(args, "message", __LINE__);
    const bool tableRow = JsonUtil::GetBool(args, "tableRow", false);
    // The nodes to insert are a list of at least one: anything else is a call that cannot insert.
    if (!message.is_array() || message.empty()) {
        ProxyContext::ThrowError(ErrorCode::kBadArgument, "message");
    }

    // The answer is written as text: the tree parts it carries may list a whole level of a large
    // message, which as a JSON value would take many times the text's size.
    std::string text = "{";
    const ElementLookup found = FindElement(document, path, "path");
    MtfNode* after = nullptr;
    MtfNode* parent = nullptr;
    if (found.node) {
        if (point == "asSuccessor") {
            after = found.node;
            parent = found.parent;
        } else if (point == "asFirstChild") {
            parent = found.node;
        } else {
            ProxyContext::ThrowError(ErrorCode::kBadArgument, point);
        }
    }
    const MtfNode* referenceRow = found.node && tableRow && point != "asFirstChild" ? found.node : nullptr;
    const bool force = batch == Batch::AllAtOnce;
    std::vector<FE::MtfNodeList> built;
    const int place = parent ? parent->GetType() : FE::kMtfSegment;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const std::string name = "message[" + std::to_string(i) + "]";
        RequireKindsFit(message[i], place, name);
        built.push_back(BuildNodeFromJson(document, message[i], referenceRow));
        if (!built.back()) {
            ProxyContext::ThrowError(ErrorCode::kBadArgument, name);
        }
        HoldValuesAsWritten(document, built.back().get());
    }
    // So is a message that would pass the size a document may have.
    RequireInsertionFits(document, built, after, parent);
    // A push that would be refused is refused before the tree changes: insertElement pushes once
    // per node, which needs a compound operation for more than one.
    context.RequireUndoPush(force);
    if (!force && built.size() > 1 && context.UndoHistory().CompoundDepth() == 0) {
        ProxyContext::ThrowError(ErrorCode::kBadArgument, "message");
    }
    MtfNode* const first = after;
    std::vector<MtfNode*> inserted;
    for (FE::MtfNodeList& node : built) {
        MtfNode* linked = node.release();
        LinkIntoTree(document, linked, after, parent);
        inserted.push_back(linked);
        if (batch == Batch::NodeByNode) {
            context.PushUndo(
                std::make_shared<ProxyFunctions::DeleteDo>(context, after, parent, linked, nullptr));
            document.ResetGhostItems();
            // Each node's tree part follows the one before, members of the same names included.
            AddTreeResult(document, text, StartIncluded(linked, true));
        }
        after = linked;
    }
    if (batch == Batch::AllAtOnce) {
        context.PushUndo(std::make_shared<ProxyFunctions::DeleteRunDo>(context, parent, first, inserted),
                         true);
        document.ResetGhostItems();
        TreeExpandOptions options = StartIncluded(inserted.front(), true);
        options.includeFollowing = true;
        AddTreeResult(document, text, options);
    }
    return AnswerText(context, text);
}

} // namespace

std::string InsertElement(ProxyContext& context, const std::string& arguments)
{
    return Insert(context, arguments, Batch::NodeByNode);
}

std::string InsertElements(ProxyContext& context, const std::string& arguments)
{
    return Insert(context, arguments, Batch::AllAtOnce);
}

} // namespace TealProxy::Operations
