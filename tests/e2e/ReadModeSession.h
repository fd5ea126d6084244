// The real program with real engine processes and one browser session, for the read-mode and PDF
// tests: calls as JSON and messages opened from their text.
#pragma once

#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace E2e {

class ReadModeSession : public ::testing::Test
{
protected:
    using Json = nlohmann::ordered_json;
    void SetUp() override
    {
        program_ = std::make_unique<Program>(installation_,
                                             std::vector<std::string>{"-f", installation_.Root().string()},
                                             Program::Engine::Real);
        port_ = program_->WaitForUrlPort();
        session_ = NewSession(port_);
        ASSERT_FALSE(session_.empty());
    }
    Answer Call(const std::string& function, const Json& arguments)
    {
        return CallApi(port_, session_, function, arguments.dump());
    }
    Json CallJson(const std::string& function, const Json& arguments)
    {
        const Answer answer = Call(function, arguments);
        EXPECT_EQ(answer.status, 200) << function << ": " << answer.body;
        return answer.body.empty() ? Json() : Json::parse(answer.body);
    }
    void Load(const std::string& text, const Json& more = Json::object())
    {
        Json arguments = {{"message", text}, {"bestMatch", true}};
        arguments.update(more);
        const Json opened = CallJson("loadMessage", arguments);
        ASSERT_FALSE(opened.contains("unableToParseMessage")) << opened.dump();
    }

    Installation installation_;
    std::unique_ptr<Program> program_;
    std::uint16_t port_ = 0;
    std::string session_;
};

} // namespace E2e
