// Validation of the shipped faulty samples, as the browser gets it: the error list JSON.
#include "proxy/document/ValidationErrorsJson.h"
#include "proxy/document/tests/DocumentTestFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace TealProxy {
namespace {

using namespace Forms::Engine;

class FaultySamples : public Testing::DocumentFixture
{
protected:
    // "<errorNumber> <longSetSfi>[/<fieldNumber>]" per error, in list order.
    std::vector<std::string> Errors(const std::string& identifier, const std::string& sample)
    {
        MsgDefHelper view(Entry(identifier, "APP-11(C) CHANGE01"), &variables_, false);
        const std::string text = Testing::ReadSample(sample);
        // ParseMsg hands back the parse errors, tree, kind and code; only the tree is used here,
        // since the expected lists come from validation alone.
        auto [parseErrors, tree, kind, code] =
            ParseMsg(view.GetMsgId(), 0, 0, 0, RawView(text), false, false);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value; a failed parse is reported and the helper carries on.
        EXPECT_TRUE(tree) << sample;
        // Full validation with zero segment and set bases, so the reported positions are the
        // tree's own.
        SharedErrorCodeList errors = ValidateMsg(view.GetMsgId(), kCheckAll, 0, 0, 0, tree.Get(), true, true);
        JsonUtil::Value array = JsonUtil::Value::array();
        ValidationErrorsToJson(&view, array, errors.Get(), view.GetMsgId(), tree.Get(), 0, 0, false);
        // The answer's text form writes the same bytes.
        SharedErrorCodeList again = ValidateMsg(view.GetMsgId(), kCheckAll, 0, 0, 0, tree.Get(), true, true);
        std::string answer;
        {
            // The inner block ends the ArrayText before answer is compared, so anything it writes
            // when it goes away is already in the string.
            JsonUtil::ArrayText list(answer);
            ValidationErrorsToText(&view, list, again.Get(), view.GetMsgId(), tree.Get(), 0, 0, false);
        }
        // The text writer and the JSON writer must give byte-identical output for the same errors.
        EXPECT_EQ(answer, JsonUtil::Write(array)) << sample;
        std::vector<std::string> found;
        for (const auto& error : array) {
            std::string line = std::to_string(error["errorNumber"].get<int>()) + " " +
                               error["longSetSfi"].get<std::string>();
            // A fieldNumber of 0 marks a set-level error, which gets no suffix, as in "7 GEODETIC
            // DATUM"; a field error becomes, for example, "2 MESSAGE IDENTIFICATION/4".
            if (error["fieldNumber"].get<int>() > 0) {
                line += "/" + std::to_string(error["fieldNumber"].get<int>());
            }
            found.push_back(line);
        }
        return found;
    }
};

TEST_F(FaultySamples, EachSampleGivesItsErrors)
{
    struct Case
    {
        const char* identifier;
        const char* sample;
        std::vector<std::string> expected;
    };
    // Each expected list follows the order of the JSON array, which is not sorted by set.
    const std::vector<Case> cases = {
        {"OPGEN",
         "opgen-faulty-values.txt",
         {"2 MESSAGE IDENTIFICATION/4", "11 REFERENCE/4", "1 GEODETIC DATUM/1", "1 POSITION/3"}},
        {"OPGEN",
         "opgen-faulty-structure.txt",
         {"7 GEODETIC DATUM", "6 REFERENCE", "5 WXFCST", "3 MESSAGE IDENTIFICATION"}},
        {"OPTASK EW", "optask-ew-faulty.txt", {"3 EMISSION CONTROL PLAN"}},
        {"OPTASK COMMS", "optask-comms-faulty.txt", {"1 COMMUNICATIONS PLAN/4", "1 FREQUENCY PLAN/3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Errors(c.identifier, c.sample), c.expected) << c.sample;
    }
}

} // namespace
} // namespace TealProxy
