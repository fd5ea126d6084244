// insertElement and insertElements: elements built from the browser's node objects and linked
// after an element or as its first children. Each new node has its own undo record.
#include "WebServer/Common/ProxyError.h"
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/NodeFromJson.h"
#include "operations/edit/TreeEdits.h"
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;

// insertElement answers each node as it goes and pushes each record as the call's one push (so
// several nodes need a compound operation); insertElements forces its pushes and answers once.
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
void RequireKindsFit(const JsonUtil::Value& object, int place)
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
        ProxyContext::ThrowError(ErrorCode::kBadArgument, "message");
    }
    const auto children = object.find("children");
    if (kind == "FLD" || children == object.end() || !children->is_array()) {
        return;
    }
    for (const JsonUtil::Value& child : *children) {
        if (child.is_object() && JsonUtil::HasMember(child, "id")) {
            RequireKindsFit(child, PlaceOfKind(kind));
        }
    }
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

    // The answer is written as text: the tree parts it carries may list a whole level of a large
    // message, which as a JSON value would take many times the text's size.
    std::string text = "{";
    const ElementLookup found = FindElement(document, path);
    if (!found.found) {
        return AnswerText(context, text);
    }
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
    if (message.is_array()) {
        const int place = parent ? parent->GetType() : FE::kMtfSegment;
        for (const JsonUtil::Value& object : message) {
            RequireKindsFit(object, place);
        }
    }
    const bool force = batch == Batch::AllAtOnce;
    MtfNode* firstInserted = nullptr;
    if (message.is_array()) {
        for (const JsonUtil::Value& object : message) {
            // A push that would be refused is refused before the tree changes.
            context.RequireUndoPush(force);
            FE::MtfNodeList built = BuildNodeFromJson(document, object, referenceRow);
            if (!built) {
                break;
            }
            MtfNode* node = built.release();
            LinkIntoTree(document, node, after, parent);
            context.PushUndo(
                std::make_shared<ProxyFunctions::DeleteDo>(context, after, parent, node, nullptr), force);
            document.ResetGhostItems();
            if (batch == Batch::NodeByNode) {
                // Each node's tree part follows the one before, members of the same names included.
                AddTreeResult(document, text, StartIncluded(node, true));
            }
            firstInserted = firstInserted ? firstInserted : node;
            after = node;
        }
    }
    if (batch == Batch::AllAtOnce && firstInserted) {
        TreeExpandOptions options = StartIncluded(firstInserted, true);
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
