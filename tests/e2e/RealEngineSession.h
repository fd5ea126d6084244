// A fixture for tests of the document operations: the real program in an installation of its own,
// with real engine processes, one browser session, and calls of named operations over HTTP.
#pragma once

#include "base/config/ConfigKeys.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/SessionCalls.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace E2e {

using Json = nlohmann::ordered_json;

// The lines around a binary message travelling as text.
inline std::string ArmourBegin()
{
    return "-----BEGIN TEAL BINARY MESSAGE-----";
}
inline std::string ArmourEnd()
{
    return "-----END TEAL BINARY MESSAGE-----";
}

// Every field value of a browser tree, in document order.
inline void CollectValues(const Json& node, std::vector<std::string>& values)
{
    if (node.is_object()) {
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

class RealEngineSession : public ::testing::Test, public SessionCalls
{
protected:
    void SetUp() override
    {
        installation_.SetConfig(ConfigKeys::TEALData, (installation_.Folder() / "data").string());
        installation_.SetConfig(ConfigKeys::AutoRecoverPath, AutoRecoverFolder().string());
        Configure();
        program_ = std::make_unique<Program>(installation_, ProgramWords(), Program::Engine::Real,
                                             ProgramEnvironment());
        if (port_ == 0) {
            port_ = program_->WaitForUrlPort();
        } else {
            // A server prints its URL once it listens (its start may take seconds on a busy machine).
            ASSERT_EQ(program_->WaitForUrlPort(), port_);
        }
        session_ = NewSession();
    }
    // Runs before the program starts.
    virtual void Configure() {}
    // "NAME=value" entries added to the program's environment.
    virtual std::vector<std::string> ProgramEnvironment() { return {}; }
    // The command line after the program name. A run that prints no start URL sets port_ first.
    virtual std::vector<std::string> ProgramWords() { return ConsoleWords(installation_); }

    // The words of a server run with a home folder of its own ("home" in the installation).
    std::vector<std::string> ServerRunWords()
    {
        std::filesystem::create_directories(installation_.Folder() / "home");
        port_ = FreePort();
        return {"--server",
                "--home",
                (installation_.Folder() / "home").string(),
                "-p",
                std::to_string(port_),
                "-f",
                installation_.Root().string(),
                "--log",
                installation_.LogFile().string()};
    }

    std::filesystem::path AutoRecoverFolder() const { return installation_.Folder() / "autorecover"; }

    std::string NewSession()
    {
        const std::string session = E2e::NewSession(port_);
        EXPECT_FALSE(session.empty());
        return session;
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
        const Answer uploaded = UploadFile("upload", name, content);
        EXPECT_EQ(uploaded.status, 200) << uploaded.body;
    }
    // Uploads the content under the name and opens it as the document.
    Json OpenUpload(const std::string& name, const std::string& content, const Json& more = Json::object())
    {
        Upload(name, content);
        Json arguments = {{"bestMatch", true}, {"importFile", false}};
        arguments.update(more);
        return CallJson("loadMessageFromFile", arguments);
    }
    // Opens the sample as the document (the VMF text form with its template).
    Json OpenSample(const std::string& name)
    {
        Json arguments = {{"message", SampleText(name)}, {"bestMatch", true}};
        if (name == "k05.1-valid.txt") {
            arguments.update(VmfTemplate());
        }
        return CallJson("loadMessage", arguments);
    }
    // The VMF text form carries no identification: it is opened with its template.
    static Json VmfTemplate()
    {
        return {
            {"template", {{"basicTemplate", "K05.1"}, {"baseline", "VMF6017C"}, {"identifier", "K05.1"}}}};
    }

    Installation installation_;
    std::unique_ptr<Program> program_;
};

} // namespace E2e
