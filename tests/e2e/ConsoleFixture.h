// A console front end started for one test, with helpers for its sessions.
#pragma once

#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace E2e {

struct BrowserSession
{
    std::string id;
    std::string key;
    // "SessionId=<id>&SessionKey=<key>"
    std::string Query() const { return "SessionId=" + id + "&SessionKey=" + key; }
};

class ConsoleProgram : public ::testing::Test
{
protected:
    void SetUp() override { Start({}); }

    // Starts the program with "-f <root> --log <log>" and the extra words.
    void Start(const std::vector<std::string>& extra)
    {
        std::vector<std::string> words{"-f", installation_.Root().string(), "--log",
                                       installation_.LogFile().string()};
        words.insert(words.end(), extra.begin(), extra.end());
        program_ = std::make_unique<Program>(installation_, words);
        port_ = program_->WaitForUrlPort();
    }

    BrowserSession CreateSession()
    {
        const Answer answer = Get(port_, "/zul/createSession");
        EXPECT_EQ(answer.status, 200);
        return {answer.Header("zul-sessionid"), answer.Header("zul-sessionkey")};
    }

    Answer Api(const BrowserSession& session, const std::string& query)
    {
        return Get(port_, "/zul/api?" + session.Query() + "&" + query);
    }

    Installation installation_;
    std::unique_ptr<Program> program_;
    std::uint16_t port_ = 0;
};

} // namespace E2e
