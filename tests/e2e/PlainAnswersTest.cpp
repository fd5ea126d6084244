// Answers that say what happened and what to do, with the real program over HTTP: a whole-text
// replacement without its text, a document emptied of its text, an undo or a redo with nothing to
// take back, a text that holds no message.
#include "tests/e2e/EditSession.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace E2e;

class PlainAnswers : public EditSession
{
protected:
    // The error object of a refused call (status 472), an empty object for any other answer.
    static Json Error(const Answer& answer)
    {
        return answer.status == 472 ? Json::parse(answer.body) : Json::object();
    }
    // A member of an answer that must be an object, false where it is not.
    static bool Says(const Json& answer, const char* member)
    {
        return answer.is_object() && answer.value(member, false);
    }
};

// A replacement of the whole text must name its text: a wrong argument name is no empty text. An
// empty text is a document with nothing to save or validate, and the download and validation say
// so and what to do, never an unexpected error.
TEST_F(PlainAnswers, AnEmptiedDocumentSaysItIsEmpty)
{
    Open("opgen-valid.txt");
    const std::string text = Download();
    const Json missing = Error(Call("setMTFMessage", {{"msg", "hello"}}));
    EXPECT_EQ(missing.value("errorCode", 0), 50006) << missing.dump();
    EXPECT_EQ(missing.value("argument", ""), "message") << missing.dump();
    EXPECT_EQ(Download(), text);

    ASSERT_EQ(Call("setMTFMessage", {{"message", ""}}).status, 200);
    const Answer download = Get(port_, "/zul/download?" + session_);
    const Answer validation = Call("validateMessage", Json::object());
    const Answer saved =
        Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "e.ad3"}});
    for (const Answer& answer : {download, validation, saved}) {
        const Json error = Error(answer);
        ASSERT_EQ(answer.status, 472) << answer.body.substr(0, 200);
        EXPECT_NE(error.value("errorCode", 0), 500) << answer.body;
        const std::string message = error.value("errorMessage", "");
        EXPECT_NE(message.find("empty"), std::string::npos) << message;
        EXPECT_NE(message.find("undo"), std::string::npos) << message;
    }
    // Undo brings the text back, as the answers say.
    ASSERT_EQ(Call("undo", Json::object()).status, 200);
    EXPECT_EQ(Download(), text);
}

// Undo at the bottom of the history and redo at its top say that there is nothing to take back or
// do again, with the undo state the browser shows; they change nothing.
TEST_F(PlainAnswers, UndoAndRedoWithNothingToDoSaySo)
{
    Open("opgen-valid.txt");
    const std::string text = Download();
    const Json undo = CallJson("undo", Json::object());
    ASSERT_TRUE(Says(undo, "nothingToUndo")) << undo.dump();
    EXPECT_EQ(undo["do"], Json({{"seq", 0}, {"undo", false}, {"redo", false}})) << undo.dump();
    const Json redo = CallJson("redo", Json::object());
    EXPECT_TRUE(Says(redo, "nothingToRedo")) << redo.dump();
    EXPECT_EQ(Download(), text);

    // After an edit and its undo, redo has something to do again, undo has not.
    CallJson("replaceAll", {{"replaceWhat", "NL26"}, {"replaceWith", "NL27"}, {"replace", true}});
    EXPECT_FALSE(Says(CallJson("undo", Json::object()), "nothingToUndo"));
    EXPECT_TRUE(Says(CallJson("undo", Json::object()), "nothingToUndo"));
    EXPECT_FALSE(Says(CallJson("redo", Json::object()), "nothingToRedo"));
}

// A text that holds no message, opened for the browser's template pick, answers that it cannot be
// parsed, and nothing of the document that stays open, whose schema is no part of that text.
TEST_F(PlainAnswers, ATextWithoutAMessageAnswersNothingOfTheOpenDocument)
{
    Open("opgen-valid.txt");
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "an upload" : "a paste");
        const std::string note = "Meeting at 10, bring the report.\n";
        Json answer;
        if (upload) {
            answer = OpenUpload("report.ad3", note, {{"bestMatch", false}});
        } else {
            answer = CallJson("loadMessage", {{"message", note}, {"bestMatch", false}});
        }
        EXPECT_TRUE(Says(answer, "unableToParseMessage")) << answer.dump();
        EXPECT_FALSE(answer.contains("schemaReference")) << answer.dump();
        EXPECT_EQ(Identifier(), "OPGEN");
    }
}

} // namespace
