/*
 * Parses a piece of message text as the element with numbers pn and epn of the current document's
 * message kind. CanLoadContents only reports whether that parse yields a tree, turning any
 * exception into false. LoadContents answers the parse errors, then either expands the parsed tree
 * into the reply or, with insertInMessage, links its top-level nodes into the document through
 * InsertParsedNodes. The insertion is size-checked first and recorded as one undo step.
 */
#include "operations/edit/ContentOperations.h"

#include "operations/undo/UndoRecords.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/ProxyContext.h"
#include "proxy/definition/NodeLinking.h"
#include "proxy/document/DocumentSize.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/ValidationErrorsJson.h"
#include "proxy/json/ProxyError.h"
#include "proxy/load/MessageArguments.h"
#include "proxy/tree/ParseTreeExpand.h"

#include <stdexcept>
#include <vector>

namespace TealProxy::Operations {

namespace FE = Forms::Engine;
using FE::MtfNode;
using ProxyFunctions::DeleteRunDo;
using ProxyFunctions::FormOfArguments;
using ProxyFunctions::ParseArgumentsOr50006;
using ProxyFunctions::ReadIncomingText;
using ProxyFunctions::RequiredInt;

std::string CanLoadContents(ProxyContext& context, const std::string& arguments)
{
    bool result = false;
    if (const auto& document = context.CurrentDocument()) {
        try {
            const JsonUtil::Value args = JsonUtil::Parse(arguments);
            const std::string content = JsonUtil::RequiredString(args, "content", "LoadContents", __LINE__);
            const int pn = RequiredInt(args, "pn", "LoadContents", __LINE__);
            const int epn = JsonUtil::GetInt(args, "epn", 0);
            // A -1 in either number names no element: the answer stays false without parsing.
            if (pn != -1 && epn != -1) {
                const auto parsed =
                    FE::ParseMsg(document->GetMsgId(), 0, pn, epn, FE::RawView(content), false, false);
                // The second member of the parse result is the tree, so a parse that reports
                // errors but still builds a tree counts as loadable.
                result = static_cast<bool>(std::get<1>(parsed));
            }
        } catch (const std::exception&) {
            result = false;
        }
    }
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::SetBool(reply, "canLoadContents", result);
    return JsonUtil::Write(reply);
}

InsertedNodes InsertParsedNodes(ProxyDocument& document, FE::SharedMtfNode parsed)
{
    InsertedNodes inserted;
    if (!parsed) {
        return inserted;
    }
    // With no tree, the parsed chain becomes the tree with its links kept and previous stays null,
    // which LoadContents reads as "no undo record possible".
    if (document.Root() == nullptr) {
        for (MtfNode* node = parsed.Get(); node != nullptr; node = node->next) {
            inserted.nodes.push_back(node);
        }
        document.SetTree(std::move(parsed));
        document.ResetGhostItems();
        return inserted;
    }
    // Each top-level node is cut loose from its siblings and parent so that InsertNodeAfter
    // receives one lone node at a time.
    for (MtfNode* node = parsed.Detach(); node != nullptr;) {
        MtfNode* next = node->next;
        node->next = nullptr;
        node->parent = nullptr;
        inserted.nodes.push_back(node);
        node = next;
    }
    // The walk moves on while the next node's set number is at most the first parsed node's, so
    // new nodes go after existing ones with the same number; e.g. top-level sets 1, 3, 5 and a
    // parsed set 3 stop at the 3. The walk starts after the root, so the new nodes never become
    // first.
    const int setNumber = inserted.nodes.front()->GetSetNumber();
    MtfNode* point = document.Root();
    while (point->next != nullptr && point->next->GetSetNumber() <= setNumber) {
        point = point->next;
    }
    inserted.previous = point;
    for (MtfNode* node : inserted.nodes) {
        InsertNodeAfter(point, node);
        point = node;
    }
    document.ResetGhostItems();
    return inserted;
}

std::string LoadContents(ProxyContext& context, const std::string& arguments)
{
    const auto& document = context.CurrentDocument();
    if (!document) {
        return "";
    }
    const JsonUtil::Value args = ParseArgumentsOr50006(arguments);
    if (args.is_null()) {
        return "";
    }
    const int pn = RequiredInt(args, "pn", "LoadContents", __LINE__);
    const int epn = JsonUtil::GetInt(args, "epn", 0);
    const bool insert = JsonUtil::GetBool(args, "insertInMessage", false);
    // A -1 is refused outright here, where canLoadContents only answers false.
    if (pn == -1 || epn == -1) {
        ThrowProxyError(ErrorCode::kLoadContents, "LoadContents");
    }
    const JsonUtil::Value& content = JsonUtil::GetMemberConst(args, "content", "LoadContents", __LINE__);
    if (content.is_null()) {
        return "";
    }
    // Taken in as every message text is, before anything changes.
    const std::string text = ReadIncomingText(content, "content", FormOfArguments(args)).text;
    if (text.empty()) {
        return "";
    }
    // Inserted into no tree, the contents would become the whole message in place of its text.
    if (insert && document->Root() == nullptr && !document->Message().GetText().empty()) {
        ThrowProxyError(ErrorCode::kNoMessageText, "loadContents");
    }
    const FE::MsgId id = document->GetMsgId();
    auto [errors, tree, unusedChar, unusedCode] =
        FE::ParseMsg(id, 0, pn, epn, FE::RawView(text), false, false);
    JsonUtil::Value reply = JsonUtil::Value::object();
    if (errors) {
        JsonUtil::Value& list = JsonUtil::AddNode(reply, "fileError", JsonUtil::NodeKind::Array);
        ValidationErrorsToJson(document.get(), list, errors.Get(), id, tree.Get(), -1, -1, false);
    }
    // Errors and a tree can both come back, so the error list is answered beside whatever was
    // parsed.
    if (tree) {
        if (insert) {
            // Sets and segments measure on their own: the new ones add theirs.
            RequireChangedSize(*document, 0, MeasureNodes(*document, tree.Get()));
            // The undo push is checked before the tree changes, so a refused push leaves the
            // document untouched.
            context.RequireUndoPush(false);
            const InsertedNodes inserted = InsertParsedNodes(*document, std::move(tree));
            if (inserted.previous != nullptr) {
                // One undo step takes the whole paste out again, as for insertElements.
                context.PushUndo(
                    std::make_shared<DeleteRunDo>(context, nullptr, inserted.previous, inserted.nodes), true);
            } else {
                // The nodes became the tree of a document that had none: there is nothing to
                // take them out to, and no earlier step may be undone across them.
                context.ResetUndoStack();
                context.SetChanged(true);
            }
            context.AddUndoStateToJson(reply);
        } else {
            TreeExpandOptions options;
            options.recurse = true;
            options.withLists = true;
            // Without insertInMessage the tree is only expanded into the reply, recursively and
            // with lists; it never joins the document.
            FE::MtfTree expanded(tree.Get());
            ParseTreeExpand expand(*document, expanded, reply, options);
        }
    }
    return JsonUtil::Write(reply);
}

} // namespace TealProxy::Operations
