// A console program with the real engine on an installation of its own whose engine data lie in a
// folder the test names, so that two programs can share one data folder; one browser session each.
#pragma once

#include "base/config/ConfigKeys.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/SessionCalls.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace E2e {

// The template of the OPGEN message every installation ships, as the operations name templates.
inline nlohmann::ordered_json OpgenTemplate()
{
    return {{"basicTemplate", "OPGEN"}, {"baseline", "APP-11(C) CHANGE01"}, {"identifier", "OPGEN"}};
}

// One program with the real engine on an installation whose engine data lie in dataFolder.
class RealProgram : public SessionCalls
{
public:
    explicit RealProgram(const std::filesystem::path& dataFolder,
                         const std::function<void(Installation&)>& configure = {})
    {
        installation_.SetConfig(ConfigKeys::TEALData, dataFolder.string());
        if (configure) {
            configure(installation_);
        }
        program_ =
            std::make_unique<Program>(installation_, ConsoleWords(installation_), Program::Engine::Real);
        port_ = program_->WaitForUrlPort();
        session_ = NewSession(port_);
        EXPECT_FALSE(session_.empty());
        key_ = session_.substr(session_.find("&SessionKey=") + 12);
    }

    using SessionCalls::Call;
    // A call with more query keys after the session's ("&name=value...").
    Answer Call(const std::string& function, const Json& arguments, const std::string& extra) const
    {
        return CallApi(port_, session_ + extra, function, arguments.dump());
    }
    std::vector<std::string> UserTemplateNames()
    {
        std::vector<std::string> names;
        for (const Json& entry : CallJson("getUserTemplates", Json::object())) {
            names.push_back(entry["template"]);
        }
        return names;
    }
    std::vector<std::string> SchemaIdentifiers()
    {
        std::vector<std::string> ids;
        const Json listed = CallJson("getAllSchemas", Json::object());
        for (const Json& schema : listed["schemas"]) {
            ids.push_back(schema["identifier"]);
        }
        return ids;
    }
    void UploadPackage(const std::string& content)
    {
        const Answer uploaded = UploadFile("uploadConfigurationPackage", "p.cpk", content);
        EXPECT_EQ(uploaded.status, 200) << uploaded.body;
    }
    Answer Poll() { return Get(port_, "/zul/ka?" + session_ + "&timer=60000"); }

    const Installation& Place() const { return installation_; }
    std::uint16_t Port() const { return port_; }
    const std::string& Key() const { return key_; }

private:
    Installation installation_;
    std::unique_ptr<Program> program_;
    std::string key_;
};

} // namespace E2e
