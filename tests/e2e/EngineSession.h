// The real program with real engine processes, started (and restarted) on one installation, and
// API calls of one browser session as JSON in and out.
#pragma once

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/SessionCalls.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace E2e {

class EngineProgram : public ::testing::Test, public SessionCalls
{
protected:
    // Starts the program (ended first when it runs) with "-f <root> --log <log>" and the extra
    // words, and opens a new browser session.
    void Start(const std::vector<std::string>& extra = {})
    {
        program_.reset();
        std::vector<std::string> words = ConsoleWords(installation_);
        words.insert(words.end(), extra.begin(), extra.end());
        program_ = std::make_unique<Program>(installation_, words, Program::Engine::Real);
        port_ = program_->WaitForUrlPort();
        NewSession();
    }

    // Starts the program in server mode with that home folder (file access limited to it) and the
    // extra words, and opens a new browser session. It is ready once it prints its URL, which it
    // does once it listens.
    void StartServer(const std::filesystem::path& home, const std::vector<std::string>& extra = {})
    {
        program_.reset();
        port_ = FreePort();
        std::vector<std::string> words{"--server",
                                       "-p",
                                       std::to_string(port_),
                                       "--home",
                                       home.string(),
                                       "-f",
                                       installation_.Root().string(),
                                       "--log",
                                       installation_.LogFile().string()};
        words.insert(words.end(), extra.begin(), extra.end());
        program_ = std::make_unique<Program>(installation_, words, Program::Engine::Real);
        ASSERT_EQ(program_->WaitForUrlPort(), port_);
        NewSession();
    }

    void NewSession()
    {
        session_ = E2e::NewSession(port_);
        ASSERT_FALSE(session_.empty());
    }

    Installation installation_;
    std::unique_ptr<Program> program_;
};

} // namespace E2e
