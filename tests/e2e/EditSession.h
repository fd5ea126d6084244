// A session of the real program with the real engine, for the tests that drive a document over
// HTTP: calls, the downloaded (formatted) message text, samples, and finding elements in the
// browser's tree JSON.
#pragma once

#include "tests/e2e/RealEngineSession.h"

#include <filesystem>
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

// The fields of a tree in their places: kind, set, entry and value of each node with an id, nested
// as the tree nests them; ids, names and fields without a value left out (a text form does not
// write an empty field at a set's end), and a field group left with no field. An expanded
// composite counts with its components joined, as the text form holds it.
inline Json PlacedShape(const Json& nodes)
{
    Json shape = Json::array();
    for (const Json& node : nodes) {
        if (!node.contains("id")) {
            continue;
        }
        Json entry = {{"t", node["t"]}, {"pn", node["pn"]}, {"an", node.value("an", 0)}};
        if (node.contains("v")) {
            entry["v"] = node["v"];
        }
        if (node["t"] == "FLD" && node.contains("children")) {
            std::string joined;
            for (const Json& component : node["children"]) {
                joined += component.value("v", "");
            }
            if (!joined.empty()) {
                entry["v"] = joined;
            }
        } else if (node.contains("children")) {
            entry["children"] = PlacedShape(node["children"]);
        }
        const bool empty = entry["t"] != "SET" && entry["t"] != "SEG" && !entry.contains("v") &&
                           (!entry.contains("children") || entry["children"].empty());
        if (!empty) {
            shape.push_back(entry);
        }
    }
    return shape;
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

    // Writes the document as a file of the test's folder (none there before): the answer.
    Answer WriteFile(const std::string& file)
    {
        std::filesystem::remove(installation_.Files() / file);
        const Answer written =
            Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", file}});
        EXPECT_EQ(written.status == 200, std::filesystem::exists(installation_.Files() / file))
            << "a refused save writes nothing: " << written.body;
        return written;
    }

    // Opens a file written by WriteFile, another document first so that the open is seen to take,
    // and answers its whole tree.
    Json Reopen(const std::string& file)
    {
        OpenSample("k05.1-valid.txt");
        const Json back = CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                                           {"file", file},
                                                           {"bestMatch", true},
                                                           {"importFile", false}});
        EXPECT_FALSE(back.contains("unableToParseMessage")) << back.dump();
        EXPECT_FALSE(back.contains("selectTemplate")) << back.dump();
        return CallJson("getMessageTree", {{"recurse", true}});
    }

    // A save refused as the form cannot hold the message, naming what (a part of the cause).
    static void ExpectNotFormattable(const Answer& answer, const std::string& named)
    {
        ASSERT_EQ(answer.status, 472) << answer.body;
        const Json error = Json::parse(answer.body);
        EXPECT_EQ(error["errorCode"], 50018) << answer.body;
        EXPECT_NE(error.value("cause", "").find(named), std::string::npos) << answer.body;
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
