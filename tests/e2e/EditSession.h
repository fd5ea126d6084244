// A session of the real program with the real engine, for the tests that drive a document over
// HTTP: calls, the downloaded (formatted) message text, samples, and finding elements in the
// browser's tree JSON.
#pragma once

#include "tests/e2e/RealEngineSession.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace E2e {

// The ids from the top of the tree down to the first node (with an id) that the test accepts, in
// document order; empty when none does.
inline Json PathWhere(const Json& nodes, const std::function<bool(const Json&)>& test)
{
    if (!nodes.is_array()) {
        return Json::array();
    }
    for (const Json& node : nodes) {
        if (!node.contains("id")) {
            continue;
        }
        if (test(node)) {
            return Json::array({node["id"]});
        }
        if (node.contains("children")) {
            Json below = PathWhere(node["children"], test);
            if (!below.empty()) {
                below.insert(below.begin(), node["id"]);
                return below;
            }
        }
    }
    return Json::array();
}

// The node at the end of a path, null when the path leads nowhere.
inline const Json* NodeAt(const Json& nodes, const Json& path)
{
    static const Json kNoChildren = Json::array();
    const Json* level = &nodes;
    const Json* found = nullptr;
    for (const Json& id : path) {
        found = nullptr;
        for (const Json& node : *level) {
            if (node.contains("id") && node["id"] == id) {
                found = &node;
                break;
            }
        }
        if (!found) {
            return nullptr;
        }
        level = found->contains("children") ? &(*found)["children"] : &kNoChildren;
    }
    return found;
}

// The real-engine fixture with the browser's views of a document: the downloaded text and samples
// opened with their whole tree.
class EditSession : public RealEngineSession
{
protected:
    // Opens a shipped sample (the VMF text form with its template) and answers the whole tree,
    // segments with their sets.
    Json Open(const std::string& file)
    {
        Json arguments = {{"message", SampleText(file)}, {"bestMatch", true}};
        if (file.rfind("k05.1", 0) == 0) {
            arguments.update(VmfTemplate());
        }
        const Json opened = CallJson("loadMessage", arguments);
        EXPECT_FALSE(opened.contains("unableToParseMessage")) << file << opened.dump();
        return CallJson("getMessageTree", {{"recurse", true}});
    }

    // Expands the composite that is child `field` of the first set with the key and answers the
    // path and the node of its first component (a null node when the expansion failed).
    std::pair<Json, Json> FirstComponentOfExpanded(const Json& tree, const std::string& key, int field)
    {
        Json path = PathWhere(tree["message"], [&](const Json& n) { return n.value("setId", "") == key; });
        EXPECT_FALSE(path.empty()) << key;
        if (path.empty()) {
            return {path, Json()};
        }
        path.push_back((*NodeAt(tree["message"], path))["children"][field]["id"]);
        const Json expanded = CallJson("expandCompositeField", {{"path", path}});
        EXPECT_TRUE(expanded.contains("message")) << expanded.dump();
        if (!expanded.contains("message")) {
            return {path, Json()};
        }
        path.back() = expanded["message"][0]["id"];
        path.push_back(expanded["message"][0]["children"][0]["id"]);
        return {path, expanded["message"][0]["children"][0]};
    }
};

} // namespace E2e
