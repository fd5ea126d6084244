/*
 * Loads a piece of message text as one element of the open document. canLoadContents parses the
 * content at the position given by pn and epn and reports only whether a tree came back, turning
 * every failure into false. loadContents reads the same members but raises errors instead. It
 * lists the parse errors as fileError, then either links the parsed top-level nodes into the
 * document through InsertParsedNodes or expands the parsed tree into the reply. Without a current
 * document, canLoadContents answers false and loadContents returns an empty string.
 */
#include "proxy/load/ContentOperations.h"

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

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

} // namespace

std::string CanLoadContents(ProxyContext& context, const std::string& arguments)
{
    // Stays false without a document, when a required member is missing, or when pn or epn is -1.
    bool result = false;
    if (const auto& document = context.CurrentDocument()) {
        try {
            const JsonUtil::Value args = JsonUtil::Parse(arguments);
            // The names given only shape the error of a missing member. Any throw is caught below
            // and gives false.
            const std::string content = JsonUtil::RequiredString(args, "content", "LoadContents", __LINE__);
            const int pn = RequiredInt(args, "pn", "LoadContents", __LINE__);
            const int epn = JsonUtil::GetInt(args, "epn", 0);
            if (pn != -1 && epn != -1) {
                const auto parsed =
                    FE::ParseMsg(document->GetMsgId(), 0, pn, epn, FE::RawView(content), false, false);
                // The second member of the parse result is the tree. A tree decides the answer, so
                // a text that parses with errors still counts as loadable.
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

void InsertParsedNodes(ProxyDocument& document, FE::SharedMtfNode parsed)
{
    if (!parsed) {
        return;
    }
    if (document.Root() == nullptr) {
        document.SetTree(std::move(parsed));
        document.ResetGhostItems();
        return;
    }
    std::vector<MtfNode*> nodes;
    // The parsed list is taken out of its holder and split into single nodes, with next and parent
    // cleared. Each node is then linked on its own, without dragging the rest of the parsed list
    // along.
    for (MtfNode* node = parsed.Detach(); node != nullptr;) {
        MtfNode* next = node->next;
        node->next = nullptr;
        node->parent = nullptr;
        nodes.push_back(node);
        node = next;
    }
    // The first parsed node's set number places all of them. For example, with top-level set
    // numbers 1, 3 and 5 and a first parsed number of 3, the walk stops at 3 and the nodes go
    // between 3 and 5.
    const int setNumber = nodes.front()->GetSetNumber();
    MtfNode* point = document.Root();
    while (point->next != nullptr && point->next->GetSetNumber() <= setNumber) {
        point = point->next;
    }
    for (MtfNode* node : nodes) {
        InsertNodeAfter(point, node);
        // Each inserted node becomes the point for the next one, so the parsed order is kept.
        point = node;
    }
    document.ResetGhostItems();
}

std::string LoadContents(ProxyContext& context, const std::string& arguments)
{
    const auto& document = context.CurrentDocument();
    if (!document) {
        return "";
    }
    // A null result ends the call with an empty reply, before pn is read.
    const JsonUtil::Value args = ParseArgumentsOr50006(arguments);
    if (args.is_null()) {
        return "";
    }
    const int pn = RequiredInt(args, "pn", "LoadContents", __LINE__);
    const int epn = JsonUtil::GetInt(args, "epn", 0);
    const bool insert = JsonUtil::GetBool(args, "insertInMessage", false);
    // The position is checked before the content is read, so nothing is parsed for -1.
    if (pn == -1 || epn == -1) {
        ThrowProxyError(ErrorCode::kLoadContents, "LoadContents");
    }
    const JsonUtil::Value& content = JsonUtil::GetMemberConst(args, "content", "LoadContents", __LINE__);
    // A null content, and below an empty text, end the call with an empty string and change
    // nothing.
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
    // Errors and a tree can both come back, so errors are listed even when the tree is used.
    if (errors) {
        JsonUtil::Value& list = JsonUtil::AddNode(reply, "fileError", JsonUtil::NodeKind::Array);
        ValidationErrorsToJson(document.get(), list, errors.Get(), id, tree.Get(), -1, -1, false);
    }
    if (tree) {
        if (insert) {
            // Checked before any node is linked, so a refusal here leaves the document as it was.
            RequireDocumentGrowth(*document, ListSize(tree.Get()));
            InsertParsedNodes(*document, std::move(tree));
            // The document changed outside the undo history: the auto-recover copy must follow.
            context.SetChanged(true);
        } else {
            // Without insertInMessage, the parsed tree goes only into the reply, expanded
            // recursively with its lists.
            TreeExpandOptions options;
            options.recurse = true;
            options.withLists = true;
            FE::MtfTree expanded(tree.Get());
            ParseTreeExpand expand(*document, expanded, reply, options);
        }
    }
    return JsonUtil::Write(reply);
}

void RegisterContentOperations(OperationTable& table)
{
    table.Set("canLoadContents", &CanLoadContents);
    table.Set("loadContents", &LoadContents);
}

} // namespace TealProxy::ProxyFunctions
