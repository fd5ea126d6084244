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

// The new nodes linked as the insertion links them, for a look at them in place, and taken out
// again in the reverse order when it ends, also when a check fails: the built lists keep owning them.
class TrialLink
{
public:
    TrialLink(ProxyDocument& document, const std::vector<FE::MtfNodeList>& built, MtfNode* after,
              MtfNode* parent)
        : document_(document)
    {
        MtfNode* previous = after;
        for (const FE::MtfNodeList& node : built) {
            LinkIntoTree(document, node.get(), previous, parent);
            linked_.emplace_back(node.get(), previous);
            previous = node.get();
        }
    }
    ~TrialLink()
    {
        for (auto it = linked_.rbegin(); it != linked_.rend(); ++it) {
            (void)TakeOutOfTree(document_, it->first, it->second).release();
        }
    }
    TrialLink(const TrialLink&) = delete;
    TrialLink& operator=(const TrialLink&) = delete;

private:
    ProxyDocument& document_;
    std::vector<std::pair<MtfNode*, MtfNode*>> linked_; // node and the node before it
};

std::string NodeName(std::size_t index)
{
    return "message[" + std::to_string(index) + "]";
}

// Refuses (50006 naming the node) fields and field groups that go into a set or field group where
// the text form would not write them as they stand: tried in place beside the children there.
void RequirePlacesInParent(ProxyDocument& document, const std::vector<FE::MtfNodeList>& built, MtfNode* after,
                           MtfNode* parent)
{
    if (parent == nullptr || parent->GetType() == FE::kMtfSegment) {
        return;
    }
    const TrialLink trial(document, built, after, parent);
    for (std::size_t i = 0; i < built.size(); ++i) {
        RequireNodePlace(document, parent, built[i].get(), NodeName(i));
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
        const TrialLink trial(document, built, after, parent);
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
            JsonUtil::ThrowBadArgument("insertionPoint", "it takes asSuccessor or asFirstChild");
        }
    }
    const MtfNode* referenceRow = found.node && tableRow && point != "asFirstChild" ? found.node : nullptr;
    const bool force = batch == Batch::AllAtOnce;
    std::vector<FE::MtfNodeList> built;
    for (std::size_t i = 0; i < message.size(); ++i) {
        built.push_back(BuildNodeFromJson(document, message[i], parent, NodeName(i), referenceRow));
        HoldValuesAsWritten(document, built.back().get());
    }
    RequirePlacesInParent(document, built, after, parent);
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
