// The records that move nodes: an element taken out of or put into the tree, and one element in
// the place of another. Each toggle changes the tree and swaps its own fields before it renders,
// so a rendering that fails leaves record and tree agreeing and the next toggle still fits.
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"

namespace TealProxy::ProxyFunctions {

using Forms::Engine::MtfNode;
using Forms::Engine::MtfNodeList;
using Forms::Engine::NodeIdText;

namespace {

void AddNeighbours(JsonUtil::Value& answer, const MtfNode* parent, const MtfNode* previous)
{
    if (parent) {
        JsonUtil::SetString(answer, "parent", NodeIdText(parent));
    }
    if (previous) {
        JsonUtil::SetString(answer, "previous", NodeIdText(previous));
    }
}

} // namespace

DeleteDo::DeleteDo(ProxyContext& context, MtfNode* previous, MtfNode* parent, MtfNode* inTree,
                   MtfNodeList outOfTree)
    : ToggleRecord(context, "deleteElement"), previous_(previous), parent_(parent), inTree_(inTree),
      outOfTree_(std::move(outOfTree))
{
}

void DeleteDo::PutBack(ProxyDocument& document)
{
    Operations::LinkIntoTree(document, outOfTree_.get(), previous_, parent_);
    inTree_ = outOfTree_.release();
}

void DeleteDo::TakeOut(ProxyDocument& document)
{
    outOfTree_ = Operations::TakeOutOfTree(document, inTree_, previous_);
    inTree_ = nullptr;
}

std::string DeleteDo::Toggle()
{
    JsonUtil::Value head = JsonUtil::Value::object();
    JsonUtil::SetString(head, "command", Tip());
    AddNeighbours(head, parent_, previous_);
    ProxyDocument* document = Document();
    if (!document) {
        return Finish(head);
    }
    // The answer lists the parent's children, which may be the whole message: written as text.
    std::string answer = "{";
    if (outOfTree_) {
        PutBack(*document);
        document->ResetGhostItems();
        Operations::AppendMembers(answer, head);
        Operations::AddTreeResult(*document, answer, Operations::StartIncluded(inTree_, false));
    } else {
        JsonUtil::SetString(head, "node", NodeIdText(inTree_));
        TakeOut(*document);
        document->ResetGhostItems();
        Operations::AppendMembers(answer, head);
        Operations::AddTreeResult(*document, answer, Operations::ParentMode(parent_));
    }
    return Finish(answer);
}

DeleteRunDo::DeleteRunDo(ProxyContext& context, MtfNode* parent, std::vector<Removed> removed)
    : ToggleRecord(context, "deleteElement"), parent_(parent), removed_(std::move(removed))
{
}

DeleteRunDo::DeleteRunDo(ProxyContext& context, MtfNode* parent, MtfNode* previous,
                         std::vector<MtfNode*> inserted)
    : ToggleRecord(context, "deleteElement"), parent_(parent), inTree_(std::move(inserted))
{
    // Taken out first to last, each one then follows previous.
    removed_.resize(inTree_.size());
    for (Removed& node : removed_) {
        node.previous = previous;
    }
}

std::string DeleteRunDo::Toggle()
{
    JsonUtil::Value answer = JsonUtil::Value::object();
    JsonUtil::SetString(answer, "command", Tip());
    AddNeighbours(answer, parent_, nullptr);
    ProxyDocument* document = Document();
    if (!document) {
        return Finish(answer);
    }
    if (inTree_.empty()) {
        // Back in the reverse order of the taking out: each one's previous sibling is then in place.
        inTree_.resize(removed_.size());
        for (std::size_t i = removed_.size(); i-- > 0;) {
            Operations::LinkIntoTree(*document, removed_[i].outOfTree.get(), removed_[i].previous, parent_);
            inTree_[i] = removed_[i].outOfTree.release();
        }
    } else {
        for (std::size_t i = 0; i < removed_.size(); ++i) {
            removed_[i].outOfTree = Operations::TakeOutOfTree(*document, inTree_[i], removed_[i].previous);
        }
        inTree_.clear();
    }
    document->ResetGhostItems();
    TreeExpandOptions options;
    options.node = parent_;
    options.recurse = true;
    Operations::AddTreeResult(*document, answer, options);
    return Finish(answer);
}

ReplaceDo::ReplaceDo(ProxyContext& context, MtfNode* previous, MtfNode* parent, MtfNode* inTree,
                     MtfNodeList outOfTree)
    : ToggleRecord(context, "replaceElement"), previous_(previous), parent_(parent), inTree_(inTree),
      outOfTree_(std::move(outOfTree))
{
}

std::string ReplaceDo::Toggle()
{
    JsonUtil::Value head = JsonUtil::Value::object();
    JsonUtil::SetString(head, "command", Tip());
    AddNeighbours(head, parent_, previous_);
    JsonUtil::SetString(head, "node", NodeIdText(inTree_));
    ProxyDocument* document = Document();
    if (!document) {
        return Finish(head);
    }
    MtfNode* coming = outOfTree_.release();
    outOfTree_ = Operations::ReplaceInTree(*document, inTree_, previous_, coming);
    inTree_ = coming;
    document->ResetGhostItems();
    std::string answer = "{";
    Operations::AppendMembers(answer, head);
    Operations::AddTreeResult(*document, answer, Operations::StartIncluded(inTree_, false));
    return Finish(answer);
}

} // namespace TealProxy::ProxyFunctions
