// A session with a sample document open, for the tests of the tree edits: calls through the
// dispatcher, element paths and ids, and the message text as the engine formats the tree.
#pragma once

#include "proxy/output/tests/SessionFixture.h"

#include <string>

namespace TealProxy::Testing {

class TreeEditsFixture : public SessionFixture
{
protected:
    using Json = JsonUtil::Value;
    using MtfNode = Forms::Engine::MtfNode;

    ProxyDocument& Open(TemplateEntryHolder entry, const std::string& sample)
    {
        ProxyDocument& document = OpenDocument(std::move(entry), ReadSample(sample));
        EXPECT_NE(document.Root(), nullptr) << sample;
        return document;
    }
    ProxyDocument& Document() { return *Context().CurrentDocument(); }

    ProxyTest::Answer Call(const std::string& name, const Json& arguments)
    {
        return ProxyTest::Dispatch(Context(), name, arguments.dump());
    }
    Json CallJson(const std::string& name, const Json& arguments = Json::object())
    {
        return ProxyTest::DispatchJson(Context(), name, arguments.dump());
    }
    // The message text the engine formats from the tree ("" without a tree).
    std::string Text()
    {
        ProxyDocument& document = Document();
        if (!document.Root()) {
            return "";
        }
        const auto [raw, missing, wrapped] =
            Forms::Engine::FormatMsg(document.GetMsgId(), document.Root(), 0, false, 'd');
        return raw ? std::string(raw->View()) : std::string();
    }
    // The index-th set (in document order, inside segments too) whose key is key.
    MtfNode* SetNode(const std::string& key, int index = 0)
    {
        for (MtfNode* n = Document().Root(); n; n = NextNodeDepthFirst(n)) {
            if (n->GetType() == Forms::Engine::kMtfSet && Document().GetSetKey(n->GetSetNumber()) == key &&
                index-- == 0) {
                return n;
            }
        }
        return nullptr;
    }
    // The element path of a node: the ids of its ancestors and its own.
    static Json PathTo(const MtfNode* node)
    {
        Json path = Json::array();
        for (; node; node = node->parent) {
            path.insert(path.begin(), Forms::Engine::NodeIdText(node));
        }
        return path;
    }
    static int CountChildren(const MtfNode* node)
    {
        int count = 0;
        for (const MtfNode* c = node->GetFirstChild(); c; c = c->next) {
            ++count;
        }
        return count;
    }
};

} // namespace TealProxy::Testing
