#include "proxy/ResultEncoding.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace TealProxy::ProxyFunctions {
namespace {

// A whole message's tree is megabytes: passed on as it is, converted or not, it keeps its buffer.
TEST(ResultEncoding, AnAnswerThatNeedsNoChangeIsHandedOnWithoutACopy)
{
    const std::pair<const char*, const char*> calls[] = {
        {"getMessageTree", "{}"},                    // converted, already UTF-8
        {"getMessageAsText", R"({"format":"xml"})"}, // left as it is
    };
    for (const auto& [name, arguments] : calls) {
        std::string answer(100000, 'x');
        const char* const bytes = answer.data();
        const std::string passed = EncodeResult(name, arguments, std::move(answer));
        EXPECT_EQ(passed.data(), bytes) << name;
        EXPECT_EQ(passed.size(), 100000U) << name;
    }
}

} // namespace
} // namespace TealProxy::ProxyFunctions
