// One browser session's calls over HTTP: named operations with JSON arguments and answers, the
// document's download and file uploads. The fixtures that drive the real program take it as a
// base and set port_ and session_ once the program answers.
#pragma once

#include "tests/e2e/E2eSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace E2e {

class SessionCalls
{
public:
    using Json = nlohmann::ordered_json;

    // The answer to the operation called with the argument text as it is.
    Answer CallText(const std::string& function, const std::string& arguments) const
    {
        return CallApi(port_, session_, function, arguments);
    }
    Answer Call(const std::string& function, const Json& arguments) const
    {
        return CallText(function, arguments.dump());
    }
    // The answer of a call that must succeed, parsed (null for an empty answer or a failed call).
    Json CallJson(const std::string& function, const Json& arguments = Json::object()) const
    {
        const Answer answer = Call(function, arguments);
        EXPECT_EQ(answer.status, 200) << function << " " << arguments.dump() << ": " << answer.body;
        return answer.status != 200 || answer.body.empty() ? Json() : Json::parse(answer.body);
    }
    // The "errorCode" of an operation's error answer (status 472), 0 for any other answer.
    int ErrorCode(const std::string& function, const Json& arguments) const
    {
        const Answer answer = Call(function, arguments);
        if (answer.status != 472) {
            return 0;
        }
        return Json::parse(answer.body).value("errorCode", 0);
    }
    // The document as the browser downloads it (a download that must succeed).
    std::string Download() const
    {
        const Answer download = Get(port_, "/zul/download?" + session_);
        EXPECT_EQ(download.status, 200) << download.body;
        return download.body;
    }
    // Posts the content as the file of a browser's upload form, named name, to the session's
    // place ("upload", "uploadConfigurationPackage").
    Answer UploadFile(const std::string& place, const std::string& name, const std::string& content) const
    {
        const std::string body = "--b0\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                                 "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content +
                                 "\r\n--b0--\r\n";
        return Http(port_, "POST", "/zul/" + place + "?" + session_,
                    {"Content-Type: multipart/form-data; boundary=b0"}, body);
    }

protected:
    std::uint16_t port_ = 0;
    std::string session_; // "SessionId=..&SessionKey=.."
};

} // namespace E2e
