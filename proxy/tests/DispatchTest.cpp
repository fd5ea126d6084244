// The operation table and the dispatch of a call: names, aliases, the check for missing handlers,
// error replies and the UTF-8 conversion of results.
#include "base/text/CodePage.h"
#include "proxy/OperationTable.h"
#include "proxy/json/BuiltInErrorTexts.h"
#include "proxy/json/ErrorTexts.h"
#include "proxy/tests/ProxyTestSupport.h"

#include <set>

using TextConversion::SetDefaultCodePage;

using namespace TealProxy::ProxyFunctions;
using ProxyTest::Dispatch;

namespace {

// Each test starts with the error texts cleared, so replies carry the program's built-in texts
// that NumberedError and kDefaultText expect. The default code page is put back to UTF-8
// afterwards because the conversion test switches it to ISO-8859-1 for the whole process.
class DispatchTest : public ::testing::Test
{
protected:
    void SetUp() override { TealProxy::ClearErrorTexts(); }
    void TearDown() override { SetDefaultCodePage("UTF-8"); }

    ProxyTest::ScratchFolder home_;
    // This is declared after home_ on purpose: members initialize in declaration order, so the
    // scratch folder already exists when Settings reads its path.
    ProxyContext context_{nullptr, ProxyTest::Settings(home_.Path())};
};

// The reply text expected for an engine error with code 40056, which fills both errorMessage and
// errorText in place of the built-in text for that code.
constexpr const char* kDefaultText = "Unexpected error from server. Please check the application log file.";

// A numbered error with no error-text file: the program's own text for the code, then the cause.
std::string NumberedError(int code, const std::string& cause)
{
    // For NumberedError(50000, "noSuchOperation"), errorMessage and errorText are both "<built-in
    // text for 50000> Reason: noSuchOperation", and cause and argument are both "noSuchOperation".
    // Replies are compared as whole strings, so the field order here must match the dispatcher's
    // output exactly.
    const std::string text = std::string(TealProxy::BuiltInErrorText(code)) + " Reason: " + cause;
    return std::string(R"({"errorMessage":")") + text + R"(","errorCode":)" + std::to_string(code) +
           R"(,"errorText":")" + text + R"(","cause":")" + cause + R"(","argument":")" + cause + R"("})";
}

// Returns a handler that ignores its context and arguments and returns the given text. It keeps
// only the pointer, so callers pass string literals, which live for the whole program.
Handler Answering(const char* text)
{
    return [text](ProxyContext&, const std::string&) { return std::string(text); };
}

// A fresh table reports every listed name as lacking a handler, in listed order. After all of them
// are set, each one resolves. Lookup is case-sensitive: "getmessageidentification" differs in case
// from both its name and its alias and stays unresolved, as does the empty name.
TEST(OperationTable, ListsTheNinetyThreeNamesOnceAndEveryOneResolvesOnceSet)
{
    const auto& names = ListedOperationNames();
    EXPECT_EQ(names.size(), 93u);
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 93u);
    OperationTable table;
    EXPECT_EQ(table.WithoutHandler(), std::vector<std::string>(names.begin(), names.end()));
    for (std::string_view name : names) {
        EXPECT_EQ(table.Find(std::string(name)), nullptr) << name;
    }
    for (std::string_view name : names) {
        table.Set(std::string(name), Answering("x"));
    }
    for (std::string_view name : names) {
        EXPECT_NE(table.Find(std::string(name)), nullptr) << name;
    }
    EXPECT_EQ(table.Find("getmessageidentification"), nullptr);
    EXPECT_EQ(table.Find(""), nullptr);
}

// Setting either member of an alias pair makes Find of the other return the same handler,
// whichever spelling is set. A pair with neither member set stays null under both spellings. Set
// on a name missing from the list throws std::logic_error rather than adding the name.
TEST(OperationTable, AnAliasRunsTheHandlerOfItsNameWhicheverOfTheTwoIsSet)
{
    OperationTable table;
    ProxyTest::ScratchFolder home;
    ProxyContext context(nullptr, ProxyTest::Settings(home.Path()));
    table.Set("GetMessageIdentification", Answering("one"));
    EXPECT_EQ((*table.Find("getMessageIdentification"))(context, "{}"), "one");
    table.Set("updateSchemas", Answering("two"));
    EXPECT_EQ((*table.Find("UpdateSchemas"))(context, "{}"), "two");
    EXPECT_EQ(table.Find("resetUndoStack"), nullptr);
    EXPECT_EQ(table.Find("ResetUndoStack"), nullptr);
    EXPECT_THROW(table.Set("noSuchOperation", Answering("x")), std::logic_error);
}

// An engine refuses to start without the handler of every operation the browser may name.
TEST(OperationTable, ATableMissingAHandlerIsRefusedWithTheNamesItLacks)
{
    // Four names are left unset, both members of the resetUndoStack pair among them. The message
    // lists them in listed order and uses "operations" for more than one.
    OperationTable table;
    for (std::string_view name : ListedOperationNames()) {
        if (name != "generatePdf" && name != "identify" && name != "ResetUndoStack" &&
            name != "resetUndoStack") {
            table.Set(std::string(name), Answering("x"));
        }
    }
    try {
        RequireEveryHandler(table);
        ADD_FAILURE() << "a table without every handler was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no handler for the operations generatePdf, identify, ResetUndoStack, "
                                   "resetUndoStack: the engine does not start");
    }
    table.Set("generatePdf", Answering("x"));
    // Setting only the lower-case spelling removes both members of the pair from the next message,
    // because an alias shares the handler of its name. With one name left, the message switches to
    // the singular "operation".
    table.Set("resetUndoStack", Answering("x"));
    try {
        RequireEveryHandler(table);
        ADD_FAILURE() << "a table without every handler was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no handler for the operation identify: the engine does not start");
    }
    table.Set("identify", Answering("x"));
    EXPECT_NO_THROW(RequireEveryHandler(table));
}

// These run the context's own built-in handlers. ResetUndoStack still answers 200 with empty
// arguments. The second endCompoundOperation, with no matching begin, also answers 200 with empty
// text. Any name with no entry, whatever its case, answers 472 with error 50000 naming it as
// cause.
TEST_F(DispatchTest, AnswersAsTheEngineLoopSendsThem)
{
    struct Case
    {
        const char* name;
        const char* arguments;
        int status;
        std::string text;
    };
    const Case cases[] = {
        {"resetUndoStack", "{}", 200, R"({"do":{"seq":0,"undo":false,"redo":false}})"},
        {"ResetUndoStack", "", 200, R"({"do":{"seq":0,"undo":false,"redo":false}})"},
        {"undo", "{}", 200,
         R"({"nothingToUndo":true,"do":{"seq":0,"undo":false,"redo":false},"doCollect":false})"},
        {"redo", "{}", 200,
         R"({"nothingToRedo":true,"do":{"seq":0,"undo":false,"redo":false},"doCollect":false})"},
        {"beginCompoundOperation", "{}", 200, ""},
        {"endCompoundOperation", "{}", 200, ""},
        {"endCompoundOperation", "{}", 200, ""},
        {"saveState", R"({"a":1})", 200, ""},
        {"getmessageidentification", "{}", 472, NumberedError(50000, "getmessageidentification")},
        {"noSuchOperation", "{}", 472, NumberedError(50000, "noSuchOperation")},
    };
    for (const Case& c : cases) {
        const ProxyTest::Answer answer = Dispatch(context_, c.name, c.arguments);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.text, c.text) << c.name;
    }
    // saveState stores its argument text verbatim under the variable "@restart".
    EXPECT_EQ(context_.Variables().at("@restart"), R"({"a":1})");
}

// Dispatching an unknown name does not touch the undo permission, while a known operation sets it
// to true. The last call closes the compound operation this test began.
TEST_F(DispatchTest, AnUnknownNameLeavesTheUndoPermissionAloneAKnownOneGrantsIt)
{
    context_.SetUndoPushAllowed(false);
    Dispatch(context_, "noSuchOperation", "{}");
    EXPECT_FALSE(context_.UndoPushAllowed());
    Dispatch(context_, "beginCompoundOperation", "{}");
    EXPECT_TRUE(context_.UndoPushAllowed());
    Dispatch(context_, "endCompoundOperation", "{}");
}

// code is captured by reference, so a single handler can throw different engine codes. 40056 keeps
// its code with the default text, the engine message as cause and an empty argument. 40035 turns
// into a 472 reply with errorCode 500.
TEST_F(DispatchTest, EngineErrorsKeepOnly40056AndOtherExceptionsPassUnchanged)
{
    int code = 0;
    context_.Operations().Set("identify", [&code](ProxyContext&, const std::string&) -> std::string {
        throw Forms::Engine::Exception(code, "no such schema");
    });
    code = 40056;
    EXPECT_EQ(Dispatch(context_, "identify", "{}").text,
              std::string(R"({"errorMessage":")") + kDefaultText + R"(","errorCode":40056,"errorText":")" +
                  kDefaultText + R"(","cause":"no such schema","argument":""})");
    code = 40035;
    const ProxyTest::Answer other = Dispatch(context_, "identify", "{}");
    EXPECT_EQ(other.status, 472);
    EXPECT_NE(other.text.find(R"("errorCode":500,)"), std::string::npos) << other.text;

    context_.Operations().Set("identify", [](ProxyContext&, const std::string&) -> std::string {
        throw std::invalid_argument("bad JSON");
    });
    // Any other standard exception answers status 500 with its what() text as the whole reply.
    // Dispatch runs the handler again on each call, so the two checks are separate dispatches.
    EXPECT_EQ(Dispatch(context_, "identify", "{}").status, 500);
    EXPECT_EQ(Dispatch(context_, "identify", "{}").text, "bad JSON");
}

// With ISO-8859-1 as the default, the byte 0xE9 (é) becomes C3 A9 when converted to UTF-8.
// getMessageAsText leaves "xml" and "custommodexml" unconverted unless unicode is the JSON value
// true; the string "yes" does not count. unicode false also blocks conversion for "mtf". convert
// compares its format case-sensitively, so only lowercase "xml" is left alone. copyElement
// converts whatever the format.
TEST_F(DispatchTest, ResultsAreConvertedToUtf8ExceptTheXmlFormsOfAMessage)
{
    SetDefaultCodePage("ISO-8859-1");
    std::string latin1 = "caf\xE9";
    const std::string utf8 = "caf\xC3\xA9";
    // latin1 is captured by value, so each handler returns its own copy of the same bytes.
    for (const char* name : {"getMessageAsText", "convert", "copyElement"}) {
        context_.Operations().Set(name, [latin1](ProxyContext&, const std::string&) { return latin1; });
    }
    struct Case
    {
        const char* name;
        const char* arguments;
        bool converted;
    };
    const Case cases[] = {
        {"getMessageAsText", R"({"format":"xml"})", false},
        {"getMessageAsText", R"({"format":"custommodexml"})", false},
        {"getMessageAsText", R"({"format":"xml","unicode":true})", true},
        {"getMessageAsText", R"({"format":"mtf","unicode":false})", false},
        {"getMessageAsText", R"({"format":"mtf"})", true},
        {"getMessageAsText", R"({"format":"xml","unicode":"yes"})", false},
        {"convert", R"({"format":"xml"})", false},
        {"convert", R"({"format":"XML"})", true},
        {"copyElement", R"({"format":"xml"})", true},
    };
    for (const Case& c : cases) {
        const ProxyTest::Answer answer = Dispatch(context_, c.name, c.arguments);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.text, c.converted ? utf8 : latin1) << c.name << " " << c.arguments;
    }
    // Arguments that are not JSON never reach the operation, nor its answer's conversion.
    for (const char* name : {"getMessageAsText", "convert", "copyElement"}) {
        // Each name answers 472 here even though its handler would succeed: the arguments are
        // parsed before the handler runs.
        EXPECT_EQ(Dispatch(context_, name, "not json").status, 472) << name;
    }
}

TEST_F(DispatchTest, AMissingFormatIsRefusedNamingIt)
{
    context_.Operations().Set("getMessageAsText",
                              [](ProxyContext&, const std::string&) { return std::string("x"); });
    context_.Operations().Set("convert", [](ProxyContext&, const std::string&) { return std::string("x"); });
    for (const char* name : {"getMessageAsText", "convert"}) {
        const ProxyTest::Answer answer = Dispatch(context_, name, R"({"unicode":true})");
        EXPECT_EQ(answer.status, 472) << name;
        // The reply's cause names the missing argument key.
        EXPECT_EQ(JsonUtil::Parse(answer.text)["cause"], "format") << answer.text;
    }
}

// Only the exact strings "true" and "false" are read as flags. "TRUE" is not, so the caller's
// default comes back, just as it does for a key that is absent.
TEST_F(DispatchTest, SessionFlagsAreExactlyTrueOrFalse)
{
    auto& parameters = context_.SessionParameters();
    parameters["a"] = "true";
    parameters["b"] = "false";
    parameters["c"] = "TRUE";
    EXPECT_TRUE(context_.GetSessionFlag("a", false));
    EXPECT_FALSE(context_.GetSessionFlag("b", true));
    EXPECT_TRUE(context_.GetSessionFlag("c", true));
    EXPECT_FALSE(context_.GetSessionFlag("c", false));
    EXPECT_TRUE(context_.GetSessionFlag("absent", true));
}

} // namespace
