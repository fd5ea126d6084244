// A head that two readers could take for different headers, or that names nothing where a name is
// needed, is refused with 400 before anything of it is parsed; a head written by the rules is read.
#include "WebServer/Http/RequestReading.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using namespace TealProxy::HttpServer;

// Each head is read from its own stream, and a case counts as refused only when ReadRequestHead
// throws RequestRefused, which must then carry 400 and "Bad Request"; any other exception escapes
// the loop and fails the test.
TEST(RequestHead, HeadsReadOtherwiseElsewhereAreRefused)
{
    const std::string line = "GET /forms.html HTTP/1.1\r\n";
    const std::string host = "Host: 127.0.0.1\r\n";
    // The NUL case passes its length, 12, because a string built from a char pointer alone would
    // end at the NUL and the value would never hold it.
    const struct
    {
        const char* what;
        std::string head;
        // Whether ReadRequestHead must throw RequestRefused for this head rather than return.
        bool refused;
    } cases[] = {
        {"a line continued by a space", line + host + "X-A: 1\r\n Content-Length: 10\r\n\r\n", true},
        {"a line continued by a tab", line + host + "X-A: 1\r\n\tX-B: 2\r\n\r\n", true},
        {"a line without a colon", line + host + "X-A 1\r\n\r\n", true},
        {"a line without a name", line + host + ": 1\r\n\r\n", true},
        {"a space before the colon", line + host + "Content-Length : 0\r\n\r\n", true},
        {"a tab before the colon", line + host + "X-A\t: 1\r\n\r\n", true},
        {"a NUL in a value", line + host + std::string("X-A: a\0b\r\n\r\n", 12), true},
        {"a request line without its version", "GET /forms.html\r\n" + host + "\r\n", true},
        {"two spaces after the method", "GET  /forms.html HTTP/1.1\r\n" + host + "\r\n", true},
        {"a version that is not HTTP's", "GET /forms.html HTTP/1\r\n" + host + "\r\n", true},
        {"an empty Host", line + "Host: \r\n\r\n", true},
        {"a value holding colons, tabs and spaces", line + host + "X-A: a:b\tc d \r\n\r\n", false},
        {"a line with no space after its colon", line + host + "X-A:1\r\n\r\n", false},
        {"a head of the request line alone", "GET /forms.html HTTP/1.0\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.head);
        dlib::incoming_things request("127.0.0.1", "127.0.0.1", 1, 2);
        try {
            ReadRequestHead(in, request, 1024);
            // Reaching here means the head was accepted, which is right only for the three cases
            // marked as not refused.
            EXPECT_FALSE(c.refused) << c.what;
        } catch (const RequestRefused& refused) {
            // The refusal's logText is printed with the case so a wrong refusal shows what the
            // reader objected to.
            EXPECT_TRUE(c.refused) << c.what << ": " << refused.logText;
            EXPECT_EQ(refused.status, 400) << c.what;
            EXPECT_EQ(refused.reason, "Bad Request") << c.what;
        }
    }
}

} // namespace
