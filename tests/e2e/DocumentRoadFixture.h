// Fixture of the end-to-end tests of a document's road: the real program with real engine
// processes in an installation of its own, one session, JSON calls, uploads and the shipped samples.
#pragma once

#include "base/config/ConfigKeys.h"
#include "base/text/PercentEncode.h"
#include "tests/e2e/E2eSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace E2e {

using Json = nlohmann::ordered_json;

// Reads the whole sample in binary mode, so its bytes and line endings reach the program unchanged
// and can be compared exactly with downloads.
inline std::string Sample(const std::string& name)
{
    std::ifstream in(std::string(TEAL_SOURCE_DIR) + "/formsengine/data/samples/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every field value of a browser tree, in document order.
inline void CollectValues(const Json& node, std::vector<std::string>& values)
{
    if (node.is_object()) {
        // Only an FLD node with a string "v" adds a value; its children are still walked, and
        // ordered_json keeps keys in insertion order, so nested segment values follow in the order
        // the tree gives them.
        if (node.contains("t") && node["t"] == "FLD" && node.contains("v") && node["v"].is_string()) {
            values.push_back(node["v"]);
        }
        for (const auto& [name, child] : node.items()) {
            CollectValues(child, values);
        }
    } else if (node.is_array()) {
        for (const Json& child : node) {
            CollectValues(child, values);
        }
    }
}

class DocumentRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both settings are written before Configure runs, so a subclass can override them there
        // (AutoRecoverWithoutItsFolder blanks the recover path), and all of this precedes the
        // start of the program, which reads its configuration when it starts.
        installation_.SetConfig(ConfigKeys::TEALData, (installation_.Folder() / "data").string());
        installation_.SetConfig(ConfigKeys::AutoRecoverPath, AutoRecoverFolder().string());
        Configure();
        program_ =
            std::make_unique<Program>(installation_,
                                      std::vector<std::string>{"-f", installation_.Root().string(), "--log",
                                                               installation_.LogFile().string()},
                                      Program::Engine::Real);
        // Calls need the port, so the session is created only after the program reports its URL
        // port.
        port_ = program_->WaitForUrlPort();
        session_ = NewSession();
    }
    virtual void Configure() {}

    std::filesystem::path AutoRecoverFolder() const { return installation_.Folder() / "autorecover"; }

    std::string NewSession()
    {
        const Answer created = Get(port_, "/zul/createSession");
        EXPECT_EQ(created.status, 200);
        // The two headers become a query fragment that Call, Upload and the tests' own Gets put in
        // front of every request of this session.
        return "SessionId=" + created.Header("zul-sessionid") +
               "&SessionKey=" + created.Header("zul-sessionkey");
    }
    Answer Call(const std::string& function, const Json& arguments)
    {
        // The arguments are serialized to JSON text and percent-encoded into the single args
        // parameter.
        return Get(port_,
                   "/zul/api?" + session_ + "&func=" + function + "&args=" + percentEncode(arguments.dump()));
    }
    Json CallJson(const std::string& function, const Json& arguments)
    {
        const Answer answer = Call(function, arguments);
        EXPECT_EQ(answer.status, 200) << function << ": " << answer.body;
        // An empty body yields a null Json instead of a parse error; a failed status is only
        // recorded, so the test goes on with whatever body came back.
        return answer.body.empty() ? Json() : Json::parse(answer.body);
    }
    std::string Identifier() { return CallJson("getMessageIdentification", Json::object())["identifier"]; }
    std::vector<std::string> TreeValues()
    {
        std::vector<std::string> values;
        CollectValues(CallJson("getMessageTree", Json::object())["message"], values);
        return values;
    }
    void Upload(const std::string& name, const std::string& content)
    {
        // A one-part multipart body with boundary b0; the content goes in unencoded, so random or
        // NUL bytes are uploaded as they are.
        const std::string body = "--b0\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                                 "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content +
                                 "\r\n--b0--\r\n";
        const Answer uploaded = Http(port_, "POST", "/zul/upload?" + session_,
                                     {"Content-Type: multipart/form-data; boundary=b0"}, body);
        EXPECT_EQ(uploaded.status, 200) << uploaded.body;
    }
    // Uploads the content under the name and opens it as the document.
    Json OpenUpload(const std::string& name, const std::string& content, const Json& more = Json::object())
    {
        Upload(name, content);
        Json arguments = {{"bestMatch", true}, {"importFile", false}};
        // Keys in more replace the defaults or add to them, for example the template key from
        // VmfTemplate.
        arguments.update(more);
        return CallJson("loadMessageFromFile", arguments);
    }
    // The VMF text form carries no identification: it is opened with its template.
    static Json VmfTemplate()
    {
        // The three template keys are the same ones that createMessage and applyTemplate take.
        return {
            {"template", {{"basicTemplate", "K05.1"}, {"baseline", "VMF6017C"}, {"identifier", "K05.1"}}}};
    }

    Installation installation_;
    std::unique_ptr<Program> program_;
    // Stays 0 until SetUp has the program's port.
    std::uint16_t port_ = 0;
    std::string session_;
};

} // namespace E2e
