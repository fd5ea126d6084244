// A session of the real program with the real engine, for the tests that drive a document over
// HTTP: calls, the downloaded (formatted) message text, samples, and finding elements in the
// browser's tree JSON.
#pragma once

#include "base/config/ConfigKeys.h"
#include "base/text/PercentEncode.h"
#include "tests/e2e/E2eSupport.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace E2e {

using Json = nlohmann::ordered_json;

inline std::string SampleText(const std::string& name)
{
    std::ifstream in(std::string(TEAL_SOURCE_DIR) + "/formsengine/data/samples/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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

class EditSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installation_.SetConfig(ConfigKeys::TEALData, (installation_.Folder() / "data").string());
        installation_.SetConfig(ConfigKeys::AutoRecoverPath,
                                (installation_.Folder() / "autorecover").string());
        program_ =
            std::make_unique<Program>(installation_,
                                      std::vector<std::string>{"-f", installation_.Root().string(), "--log",
                                                               installation_.LogFile().string()},
                                      Program::Engine::Real);
        port_ = program_->WaitForUrlPort();
        session_ = NewSession();
    }
    // More configuration before the program starts.
    virtual void Configure() {}

    std::filesystem::path AutoRecoverFolder() const { return installation_.Folder() / "autorecover"; }

    // "SessionId=..&SessionKey=.." of a new session.
    std::string NewSession()
    {
        const Answer created = Get(port_, "/zul/createSession");
        EXPECT_EQ(created.status, 200);
        return "SessionId=" + created.Header("zul-sessionid") +
               "&SessionKey=" + created.Header("zul-sessionkey");
    }

    Answer Call(const std::string& function, const Json& arguments)
    {
        return Get(port_,
                   "/zul/api?" + session_ + "&func=" + function + "&args=" + percentEncode(arguments.dump()));
    }
    Json CallJson(const std::string& function, const Json& arguments = Json::object())
    {
        const Answer answer = Call(function, arguments);
        EXPECT_EQ(answer.status, 200) << function << ": " << answer.body;
        return answer.body.empty() ? Json() : Json::parse(answer.body);
    }
    // The "errorCode" of an error answer (status 472), 0 for any other answer.
    int ErrorCode(const std::string& function, const Json& arguments)
    {
        const Answer answer = Call(function, arguments);
        if (answer.status != 472) {
            ADD_FAILURE() << function << " answered " << answer.status << ": " << answer.body;
            return 0;
        }
        return Json::parse(answer.body)["errorCode"].get<int>();
    }
    // The document as the browser downloads it: formatted by the engine from the tree.
    std::string Download()
    {
        const Answer download = Get(port_, "/zul/download?" + session_);
        EXPECT_EQ(download.status, 200) << download.body;
        return download.body;
    }
    // Opens a shipped sample (the VMF text form with its template) and answers the whole tree,
    // segments with their sets.
    Json Open(const std::string& file)
    {
        Json arguments = {{"message", SampleText(file)}, {"bestMatch", true}};
        if (file.rfind("k05.1", 0) == 0) {
            arguments["template"] = {
                {"basicTemplate", "K05.1"}, {"baseline", "VMF6017C"}, {"identifier", "K05.1"}};
        }
        const Json opened = CallJson("loadMessage", arguments);
        EXPECT_FALSE(opened.contains("unableToParseMessage")) << file << opened.dump();
        return CallJson("getMessageTree", {{"recurse", true}});
    }

    Installation installation_;
    std::unique_ptr<Program> program_;
    std::uint16_t port_ = 0;
    std::string session_;
};

} // namespace E2e
