// Message files in the encodings and line ends other programs write, opened from the server's
// files and from a browser's upload, with the real program: what can be decoded surely (a
// byte-order mark, UTF-16 with or without one, carriage returns alone as line ends) opens with
// every value as the UTF-8 file gives it; other bytes that are not UTF-8, and characters no text
// holds (NUL, control characters), are refused with an error naming the problem and its line on
// every road a text comes in by, and the open document stays as it was.
#include "tests/e2e/EditSession.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

// The OPGEN sample with non-ASCII letters in its remark, which breaks a line.
std::string Message(const std::string& lineEnd)
{
    std::string text = SampleText("opgen-valid.txt");
    const std::string remark = "RMKS/EXAMPLE WRITTEN FOR ENGINE TESTS.//";
    const std::size_t at = text.find(remark);
    text.replace(at, remark.size(), "RMKS/CAF\xC3\x89 \xC3\x80 KIEL,\nLE\xC3\x87ON N\xC2\xB0 2.//");
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? lineEnd : std::string(1, c);
    }
    return out;
}

// UTF-8 (of Latin-1 letters only) to UTF-16 or Latin-1.
std::string Recode(const std::string& utf8, const std::string& to)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC0) {
            c = ((c & 0x1FU) << 6U) | (static_cast<unsigned char>(utf8[++i]) & 0x3FU);
        }
        if (to == "latin1") {
            out += static_cast<char>(c);
        } else if (to == "utf16le") {
            out += static_cast<char>(c & 0xFFU);
            out += static_cast<char>(c >> 8U);
        } else {
            out += static_cast<char>(c >> 8U);
            out += static_cast<char>(c & 0xFFU);
        }
    }
    return out;
}

class FileEncodings : public EditSession
{
protected:
    // Opens a file of the installation's files folder, as the server's file dialog does.
    Answer OpenFile(const std::string& name)
    {
        return Call("loadMessageFromFile", {{"path", installation_.Files().string()},
                                            {"file", name},
                                            {"bestMatch", true},
                                            {"importFile", false}});
    }
    // Saves the document under name in that folder and opens it again in place of another message:
    // every value comes back.
    void ExpectSavedAndReopenedWhole(const std::string& name, const std::vector<std::string>& values)
    {
        ASSERT_EQ(Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", name}}).body,
                  "{}");
        OpenSample("sitrep-valid.txt");
        const Answer reopened = OpenFile(name);
        EXPECT_FALSE(Json::parse(reopened.body).contains("selectTemplate")) << reopened.body;
        EXPECT_EQ(TreeValues(), values);
    }
};

TEST_F(FileEncodings, WhatIsDecodedSurelyOpensAndOtherBytesAreRefusedByLine)
{
    const std::string mark8 = "\xEF\xBB\xBF";
    const std::string utf8 = Message("\n");
    const struct
    {
        const char* name;
        std::string bytes;
        const char* refusal; // what the error names; null when the file opens
    } cases[] = {
        {"utf8.txt", utf8, nullptr},
        {"utf8-mark.txt", mark8 + utf8, nullptr},
        {"utf8-mark-crlf.tlx", mark8 + Message("\r\n"), nullptr},
        {"cr.txt", Message("\r"), nullptr},
        {"crlf.ad3", Message("\r\n"), nullptr},
        // A CR LF file written again in text mode: each CR CR LF is one line end, as in a paste.
        {"cr-crlf.txt", Message("\r\r\n"), nullptr},
        {"utf16le-mark.txt", "\xFF\xFE" + Recode(utf8, "utf16le"), nullptr},
        {"utf16be-mark.txt", "\xFE\xFF" + Recode(utf8, "utf16be"), nullptr},
        {"utf16le.txt", Recode(utf8, "utf16le"), nullptr},
        {"utf16be-cr.txt", Recode(Message("\r"), "utf16be"), nullptr},
        {"latin1.txt", Recode(utf8, "latin1"), "line 19: the byte 0xC9 is not UTF-8"},
        {"latin1-cr.txt", Recode(Message("\r"), "latin1"), "line 19: the byte 0xC9 is not UTF-8"},
        {"latin1-mark.txt", mark8 + Recode(utf8, "latin1"), "line 19: the byte 0xC9 is not UTF-8"},
        {"nul.txt", utf8.substr(0, 40) + std::string(1, '\0') + utf8.substr(40), "line 2: a NUL byte"},
        // A second mark (iconv adds one to a marked file), or a character nobody sees, before the
        // first set: the message still starts at that set.
        {"utf16le-marked-twice.txt", "\xFF\xFE\xFF\xFE" + Recode(utf8, "utf16le"), nullptr},
        {"utf16be-marked-twice.txt", "\xFE\xFF\xFE\xFF" + Recode(utf8, "utf16be"), nullptr},
        {"utf8-marked-twice.txt", mark8 + mark8 + utf8, nullptr},
        {"zero-width-space.txt", "\xE2\x80\x8B" + utf8, nullptr},
        {"word-joiner.tlx", mark8 + "\xE2\x81\xA0" + utf8, nullptr},
        {"no-break-space.ad3", "\xC2\xA0" + Message("\r\n"), nullptr},
        {"invisible-lines.txt", mark8 + "\xC2\xA0\r\n\xE2\x80\x8B\n\xE2\x81\xA0" + utf8, nullptr},
    };
    ASSERT_FALSE(
        CallJson("loadMessage", {{"message", utf8}, {"bestMatch", true}}).contains("selectTemplate"));
    const std::vector<std::string> values = TreeValues();
    ASSERT_NE(
        std::find(values.begin(), values.end(), "CAF\xC3\x89 \xC3\x80 KIEL,\nLE\xC3\x87ON N\xC2\xB0 2."),
        values.end());
    // The first set, which a mark in front of it must not hide.
    ASSERT_EQ(values.front(), "NORTHERN LANTERN 26");

    for (const auto& c : cases) {
        for (const bool upload : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (upload ? " uploaded" : " from the server's files"));
            OpenSample("sitrep-valid.txt");
            const std::vector<std::string> before = TreeValues();
            Answer opened;
            if (upload) {
                Upload(c.name, c.bytes);
                opened = Call("loadMessageFromFile", {{"bestMatch", true}, {"importFile", false}});
            } else {
                std::ofstream(installation_.Files() / c.name, std::ios::binary) << c.bytes;
                opened = OpenFile(c.name);
            }
            if (c.refusal != nullptr) {
                ASSERT_EQ(opened.status, 472) << opened.body;
                const Json error = Json::parse(opened.body);
                EXPECT_EQ(error["errorCode"], 50008) << opened.body;
                EXPECT_NE(error.value("cause", "").find(c.refusal), std::string::npos) << opened.body;
                EXPECT_EQ(TreeValues(), before);
                continue;
            }
            ASSERT_EQ(opened.status, 200) << opened.body;
            const Json answer = Json::parse(opened.body);
            EXPECT_FALSE(answer.contains("selectTemplate")) << opened.body;
            EXPECT_FALSE(answer.contains("unableToParseMessage")) << opened.body;
            EXPECT_FALSE(CallJson("getMessageTree", Json::object()).contains("before"));
            EXPECT_EQ(Identifier(), "OPGEN");
            EXPECT_EQ(TreeValues(), values);

            // Saved over the file it came from (an upload under its own name) and opened again:
            // every value comes back.
            ExpectSavedAndReopenedWhole(upload ? std::string("uploaded-") + c.name : std::string(c.name),
                                        values);
        }
    }
}

// A character no message text holds (NUL, a form feed or vertical tab, the end-of-file mark 0x1A,
// NEL, a code point that is no character, a line separator) is refused on every road a text comes
// in by, with the same error naming its line and the character, and nothing changes: no road cuts
// the text short at a NUL or hides the sets behind such a character while answering success.
TEST_F(FileEncodings, ACharacterNoTextHoldsIsRefusedAlikeOnEveryRoad)
{
    const std::string utf8 = Message("\n");
    // The text with what inserted at `at` (or in place of `replaced` bytes there), and the line it
    // stands on.
    const auto with = [&](const std::string& before, const std::string& what, std::size_t replaced = 0) {
        const std::size_t at = utf8.find(before);
        std::string text = utf8;
        text.replace(at, replaced, what);
        return std::make_pair(text, std::count(utf8.begin(), utf8.begin() + static_cast<long>(at), '\n') + 1);
    };
    const std::size_t geodatumEnd = utf8.find("GEODATUM/WGE//") + 14;
    const struct
    {
        const char* name;
        std::pair<std::string, long> text; // the bytes and the line the refusal names
        const char* refusal;
    } cases[] = {
        {"nul-after-msgid", with("REF/", std::string(1, '\0')), "a NUL byte"},
        {"nul-in-first-value", with("ERN LANTERN", std::string(1, '\0')), "a NUL byte"},
        {"form-feed-line-between-sets", with("GEODATUM/", "\f\n"), "the control character U+000C"},
        {"vertical-tab-after-end", with(utf8.substr(geodatumEnd, 8), "\v"), "the control character U+000B"},
        {"form-feed-in-value", with("GROUP ASSEMBLES", "\f", 1), "the control character U+000C"},
        {"end-of-file-mark", std::make_pair(utf8 + "\x1A", std::count(utf8.begin(), utf8.end(), '\n') + 1),
         "the control character U+001A"},
        {"nel-before-set", with("UNIT/FFG HALCYON", "\xC2\x85"), "the control character U+0085"},
        {"noncharacter-before-set", with("POSIT/5412N", "\xEF\xBF\xBE"), "the code point U+FFFE"},
        {"line-separator-as-line-end", with(utf8.substr(geodatumEnd), "\xE2\x80\xA8", 1),
         "the line separator U+2028"},
    };
    const Json type = CallJson("identify", {{"message", utf8}, {"bestMatch", true}});
    ASSERT_EQ(type.size(), 1U);
    const char* const roads[] = {"file",        "upload",  "loadMessage", "setMTFMessage",
                                 "source edit", "convert", "identify",    "locateFormattedMessage"};
    for (const auto& c : cases) {
        const std::string& bytes = c.text.first;
        const std::string named = "line " + std::to_string(c.text.second) + ": " + c.refusal;
        for (const std::string road : roads) {
            SCOPED_TRACE(std::string(c.name) + " by the " + road + " road");
            OpenSample("sitrep-valid.txt");
            const std::vector<std::string> before = TreeValues();
            Answer answer;
            if (road == "file") {
                std::ofstream(installation_.Files() / (std::string(c.name) + ".txt"), std::ios::binary)
                    << bytes;
                answer = OpenFile(std::string(c.name) + ".txt");
            } else if (road == "upload") {
                Upload(std::string(c.name) + ".txt", bytes);
                answer = Call("loadMessageFromFile", {{"bestMatch", true}, {"importFile", false}});
            } else if (road == "loadMessage") {
                answer = Call(road, {{"message", bytes}, {"bestMatch", true}});
            } else if (road == "setMTFMessage") {
                answer = Call(road, {{"message", bytes}});
            } else if (road == "source edit") {
                answer = Call("changeFieldValue", {{"path", {"SOURCE"}}, {"newValue", bytes}});
            } else if (road == "convert") {
                answer = Call(road, {{"format", "source"}, {"message", bytes}, {"template", type[0]}});
            } else {
                answer = Call(road, {{"message", bytes}, {"bestMatch", true}});
            }
            // Every road is tried, so that a failure shows all roads that let the text in.
            EXPECT_EQ(answer.status, 472) << answer.body.substr(0, 200);
            Json error = Json::parse(answer.body);
            if (!error.is_object()) {
                error = Json::object();
            }
            EXPECT_EQ(error.value("errorCode", 0), 50008);
            EXPECT_NE(error.value("cause", "").find(named), std::string::npos) << error.value("cause", "");
            EXPECT_EQ(TreeValues(), before);
            EXPECT_TRUE(CallJson("undo", Json::object()).value("nothingToUndo", false))
                << "nothing was recorded";
        }
    }
}

// A text pasted with the byte-order mark of the file it came from, or with other characters nobody
// sees before its first set, opens whole; so it converts whole.
TEST_F(FileEncodings, APastedMarkIsNoPartOfTheMessage)
{
    const char* const leads[] = {"\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF",
                                 "\xE2\x80\x8B", "\xE2\x81\xA0",
                                 "\xC2\xA0",     "\xEF\xBB\xBF\n\xE2\x80\x8B \xC2\xA0"};
    for (const char* sample : {"opgen-valid.txt", "sitrep-valid.txt"}) {
        OpenSample(sample);
        const std::vector<std::string> values = TreeValues();
        const Json type = CallJson("identify", {{"message", SampleText(sample)}, {"bestMatch", true}})[0];
        const Json plain =
            CallJson("convert", {{"format", "source"}, {"message", SampleText(sample)}, {"template", type}});
        for (const char* lead : leads) {
            SCOPED_TRACE(std::string(sample) + " after " + ::testing::PrintToString(std::string(lead)));
            OpenSample(sample == std::string("opgen-valid.txt") ? "sitrep-valid.txt" : "opgen-valid.txt");
            const Json opened =
                CallJson("loadMessage", {{"message", lead + SampleText(sample)}, {"bestMatch", true}});
            EXPECT_FALSE(opened.contains("selectTemplate")) << opened.dump();
            EXPECT_FALSE(CallJson("getMessageTree", Json::object()).contains("before"));
            EXPECT_EQ(TreeValues(), values);

            const Json converted =
                CallJson("convert",
                         {{"format", "source"}, {"message", lead + SampleText(sample)}, {"template", type}});
            EXPECT_EQ(converted["message"], plain["message"]);
        }
    }
}

// A character nobody sees at the start of a later line hides no set: behind a mail head or a
// metadata block, between two sets or below the last one, the set is read as if the line began
// with a blank on every road a text comes in by (a file, an upload, a paste, identify, convert,
// setMTFMessage), and a save writes the message without them.
TEST_F(FileEncodings, ACharacterNobodySeesBeforeALaterSetHidesNoSet)
{
    const std::string zeroWidth = "\xE2\x80\x8B";
    const std::string mark = "\xEF\xBB\xBF"; // U+FEFF inside the text: no byte-order mark there
    const std::string noBreak = "\xC2\xA0";
    const std::string joiner = "\xE2\x81\xA0";
    const std::string utf8 = Message("\n");
    const std::string block = "#TEAL_METADATA\nOWNER=ops\n#TEAL_METADATA\n";
    const auto before = [&](const std::string& set, const std::string& lead) {
        std::string text = utf8;
        text.insert(text.find(set), lead);
        return text;
    };
    const struct
    {
        const char* name;
        std::string bytes;
        std::string before;     // the text before the message: a mail head and the characters at the set
        std::string block = {}; // the metadata block the file keeps
    } cases[] = {
        {"head-zero-width.txt", "Subject: fuel state\n" + zeroWidth + utf8,
         "Subject: fuel state\n" + zeroWidth},
        {"head-mark.txt", "Subject: fuel state\n" + mark + utf8, "Subject: fuel state\n" + mark},
        {"head-blank-lines.tlx", "From: ops\r\nSubject: x\r\n\r\n" + noBreak + " " + joiner + Message("\r\n"),
         "From: ops\nSubject: x\n\n" + noBreak + " " + joiner},
        {"second-set.txt", before("MSGID/", mark), ""},
        {"middle-set.txt", before("GENTEXT/SITUATION", zeroWidth), ""},
        {"last-set.ad3", before("RMKS/", noBreak + " " + joiner), ""},
        {"after-last-set.txt", utf8 + zeroWidth + "\n", ""},
        {"head-empty-line-between.txt",
         "Subject: fuel state\n\n" + before("GENTEXT/COMMANDERS", "\n" + zeroWidth),
         "Subject: fuel state\n\n"},
        {"metadata.txt", block + zeroWidth + utf8, "", block},
    };
    const Json plainOpened = CallJson("loadMessage", {{"message", utf8}, {"bestMatch", true}});
    ASSERT_FALSE(plainOpened.contains("selectTemplate"));
    const Json errors = plainOpened.value("error", Json::array());
    const std::vector<std::string> values = TreeValues();
    ASSERT_EQ(
        Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "plain.txt"}}).body,
        "{}");
    const std::string plain = ReadFile(installation_.Files() / "plain.txt");

    for (const auto& c : cases) {
        for (const char* road : {"file", "upload", "paste"}) {
            SCOPED_TRACE(std::string(c.name) + " by the " + road + " road");
            OpenSample("sitrep-valid.txt");
            Json opened;
            if (road == std::string("file")) {
                std::ofstream(installation_.Files() / c.name, std::ios::binary) << c.bytes;
                opened = Json::parse(OpenFile(c.name).body);
            } else if (road == std::string("upload")) {
                opened = OpenUpload(c.name, c.bytes);
            } else {
                opened = CallJson("loadMessage", {{"message", c.bytes}, {"bestMatch", true}});
            }
            EXPECT_FALSE(opened.contains("selectTemplate")) << opened.dump();
            EXPECT_FALSE(opened.contains("unableToParseMessage")) << opened.dump();
            EXPECT_EQ(opened.value("error", Json::array()), errors) << opened.dump();
            EXPECT_EQ(Identifier(), "OPGEN");
            // As the message, the text before it has its line ends as the road gives them.
            std::string shownBefore = CallJson("getMessageTree", Json::object()).value("before", "");
            std::erase(shownBefore, '\r');
            EXPECT_EQ(shownBefore, c.before);
            EXPECT_EQ(TreeValues(), values);

            // Saved and opened again: the file is the plain message's, every value comes back.
            const std::string saved = std::string(road) + "-" + c.name + ".txt";
            ExpectSavedAndReopenedWhole(saved, values);
            EXPECT_EQ(ReadFile(installation_.Files() / saved), c.block + plain);
        }
    }

    // The other roads a text takes in give the plain message's type, text and values too.
    const Json type = CallJson("identify", {{"message", utf8}, {"bestMatch", true}});
    ASSERT_EQ(type.size(), 1U);
    const auto converted = [&](const std::string& text) {
        return CallJson("convert",
                        {{"format", "source"}, {"message", text}, {"template", type[0]}})["message"];
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallJson("identify", {{"message", c.bytes}, {"bestMatch", true}}), type);
        EXPECT_EQ(converted(c.bytes), converted(c.block + utf8));
        OpenSample("opgen-valid.txt");
        ASSERT_EQ(Call("setMTFMessage", {{"message", c.bytes}}).status, 200);
        EXPECT_EQ(TreeValues(), values);
    }
}

// The whole text given again (setMTFMessage, the source edit), to the open document or to a message
// waiting for its template, loses what nobody sees before its first set, as a pasted text does: the
// text kept (what undo and redo give back) starts at that set, its blanks and lines kept.
TEST_F(FileEncodings, AWholeTextGivenAgainStartsAtItsFirstSet)
{
    std::string text = SampleText("opgen-valid.txt");
    text.replace(text.find("NORTHERN"), 8, "SOUTHERN");
    OpenSample("opgen-valid.txt");
    CallJson("loadMessage", {{"message", text}, {"bestMatch", true}});
    const std::vector<std::string> values = TreeValues();
    const struct
    {
        const char* operation;
        const char* member;
        bool pending; // given while a message waits for its template
    } edits[] = {
        {"setMTFMessage", "message", false},
        {"changeFieldValue", "newValue", false},
        {"setMTFMessage", "message", true},
    };
    const struct
    {
        const char* lead;
        const char* kept;
    } leads[] = {{"\xEF\xBB\xBF", ""}, {"\xE2\x80\x8B", ""}, {"\xEF\xBB\xBF\n\xE2\x81\xA0 \xC2\xA0", "\n "}};
    for (const auto& edit : edits) {
        for (const auto& lead : leads) {
            SCOPED_TRACE(std::string(edit.operation) + (edit.pending ? " waiting" : "") + " after " +
                         ::testing::PrintToString(std::string(lead.lead)));
            OpenSample("opgen-valid.txt");
            if (edit.pending) {
                ASSERT_TRUE(CallJson("loadMessage",
                                     {{"message", SampleText("genadmin-d-valid.txt")}, {"bestMatch", false}})
                                .value("selectTemplate", false));
            }
            Json arguments = {{edit.member, lead.lead + text}};
            if (edit.operation == std::string("changeFieldValue")) {
                arguments["path"] = {"SOURCE"};
            }
            ASSERT_EQ(Call(edit.operation, arguments).status, 200);
            CallJson("undo");
            EXPECT_EQ(CallJson("redo").value("value", ""), lead.kept + text);
            if (!edit.pending) {
                EXPECT_EQ(TreeValues(), values);
            }
        }
    }
}

} // namespace
