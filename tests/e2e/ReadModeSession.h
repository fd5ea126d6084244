// The real program with real engine processes and one browser session, for the read-mode and PDF
// tests: calls as JSON and messages opened from their text.
#pragma once

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/SessionCalls.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace E2e {

class ReadModeSession : public ::testing::Test, public SessionCalls
{
protected:
    void SetUp() override
    {
        program_ = std::make_unique<Program>(installation_,
                                             std::vector<std::string>{"-f", installation_.Root().string()},
                                             Program::Engine::Real);
        port_ = program_->WaitForUrlPort();
        session_ = NewSession(port_);
        ASSERT_FALSE(session_.empty());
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
};

} // namespace E2e
