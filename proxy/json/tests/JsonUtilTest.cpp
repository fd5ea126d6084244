// JSON parsing and writing, the member helpers and base64.
#include "proxy/json/JsonUtil.h"

#include "proxy/json/JsonQuoting.h"
#include "proxy/json/ProxyException.h"

#include <climits>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using JsonUtil::Value;
using TealProxy::Base64Decode;
using TealProxy::Base64Encode;
using TealProxy::Base64EncodeBuffer;

TEST(JsonParse, EscapedSurrogatePairBecomesOneCharacter)
{
    // The escaped pair must come out as one four-byte UTF-8 character, not as two separately
    // encoded halves.
    const Value v = JsonUtil::Parse(R"({"s":"a\ud83d\ude00b"})");
    EXPECT_EQ(v["s"].get<std::string>(), "a\xF0\x9F\x98\x80"
                                         "b");
}

TEST(JsonParse, RejectedTextsRaiseInvalidArgument)
{
    // One level past the limit; the closing brackets appended below keep the text otherwise well
    // formed.
    const std::string deep(JsonUtil::kMaxParseDepth + 1, '[');
    const std::string rejected[] = {
        "",
        "{\"a\":",
        "not json",
        R"(["\ud83d"])",  // lone high surrogate
        R"(["\ude00x"])", // lone low surrogate
        "[\"\xC3\x28\"]", // invalid UTF-8 sequence
        "[\"\xFF\"]",     // byte that never occurs in UTF-8
        deep + std::string(JsonUtil::kMaxParseDepth + 1, ']'),
    };
    // ParseError derives from std::invalid_argument, so catching the base covers every rejection.
    for (const auto& text : rejected) {
        EXPECT_THROW(JsonUtil::Parse(text), std::invalid_argument) << text;
    }
}

// A text that is no UTF-8 names the member it stood in, down through objects and arrays, with
// what it is and where in the member's text (its decoded characters); a text that is no JSON
// elsewhere names none.
TEST(JsonParse, ATextThatIsNoUtf8NamesItsMember)
{
    const struct
    {
        std::string text;
        const char* member;
        const char* problem;
        int line; // 0: no place
        std::size_t column;
    } cases[] = {
        {R"({"message":"A\ud83d"})", "message", "a lone surrogate escape", 1, 2},
        {R"({"a":1,"message":[{"t":"FLD","v":"\udc00"}]})", "message[0].v", "a lone surrogate escape", 1, 1},
        {R"({"p":[["x","y"],["\ud83d"]]})", "p[1][0]", "a lone surrogate escape", 1, 1},
        {"{\"file\":\"r\xE9sum\xE9\"}", "file", "bytes that are no UTF-8 text", 1, 2},
        {R"({"a":"b",})", "", "", 0, 0},
        {"{'a':'b'}", "", "", 0, 0},
        {R"(["\ud83d"])", "[0]", "a lone surrogate escape", 1, 1},
        // Escapes and characters before it count one each, an escaped quote or backslash too.
        {R"({"a":"x\\\"","m":"ab\\\u0085\ud83d\ude00\udc00"})", "m", "a lone surrogate escape", 1, 6},
        {"{\"m\":\"x\\ny\x01\"}", "m", "a control character", 2, 2},
        {"{\"m\":\"\xC3\xA9\xF0\x9F\x9A\xA2\xE2\x82\"}", "m", "bytes that are no UTF-8 text", 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Parse and CheckParses must refuse each text with the same member, problem and place.
        for (const bool build : {true, false}) {
            try {
                if (build) {
                    (void)JsonUtil::Parse(c.text);
                } else {
                    JsonUtil::CheckParses(c.text);
                }
                // Reached only when neither call threw, so an accepted text fails the case.
                ADD_FAILURE() << "taken";
            } catch (const JsonUtil::ParseError& error) {
                EXPECT_EQ(error.Member(), c.member);
                // rfind at position 0 checks only that Problem() starts with the expected words,
                // since the full text goes on after them.
                EXPECT_EQ(error.Problem().rfind(c.problem, 0), 0U) << error.Problem();
                EXPECT_EQ(error.Line(), c.line);
                EXPECT_EQ(error.Column(), c.column);
            }
        }
    }
    // A valid surrogate pair nested in an array inside an object, next to a null, must pass the
    // check.
    EXPECT_NO_THROW(JsonUtil::CheckParses(R"({"a":[1,{"b":"\ud83d\ude00"}],"c":null})"));
}

TEST(JsonParse, AcceptsScalarsAndTheDeepestAllowedNesting)
{
    EXPECT_TRUE(JsonUtil::Parse("null").is_null());
    EXPECT_EQ(JsonUtil::Parse("12").get<int>(), 12);
    // Exactly kMaxParseDepth levels are accepted; the test above refuses one more.
    const int depth = JsonUtil::kMaxParseDepth;
    EXPECT_NO_THROW(JsonUtil::Parse(std::string(depth, '[') + std::string(depth, ']')));
}

TEST(JsonParse, RepeatedNamesKeepTheFirstPlaceAndTheLastValue)
{
    // Parsing collapses repeated names: "a" keeps its first place, takes the last value 4, and the
    // 1 and the 3 vanish. The set helpers behave otherwise, keeping every duplicate.
    const Value v = JsonUtil::Parse(R"({"a":1,"b":{"c":[1,{"d":2}]},"a":3,"e":null,"a":4})");
    EXPECT_EQ(JsonUtil::Write(v), R"({"a":4,"b":{"c":[1,{"d":2}]},"e":null})");
}

// A million members: an insert that looks each name up among the members before it would keep
// this test running for many minutes.
TEST(JsonParse, ObjectWithAMillionMembersKeepsThemAllInOrder)
{
    constexpr int kMembers = 1000000;
    std::string text = "{";
    for (int i = 0; i < kMembers; ++i) {
        text += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += "}";
    const Value v = JsonUtil::Parse(text);
    // All million distinct names must survive, with the first and last in parse order and a middle
    // one found by name.
    ASSERT_EQ(v.size(), static_cast<std::size_t>(kMembers));
    EXPECT_EQ(v.begin().key(), "k0");
    EXPECT_EQ((--v.end()).key(), "k999999");
    EXPECT_EQ(v.at("k123456").get<int>(), 123456);
}

TEST(JsonWrite, CompactContainersOnlyAndBytesPassThrough)
{
    Value obj = Value::object();
    // The byte 0xE9 is not UTF-8 on its own and must be written unchanged.
    JsonUtil::SetString(obj, "a", "caf\xE9"); // a code-page byte that is not UTF-8
    // The quote, backslash, newline and 0x01 are escaped; '/' is left as it is.
    JsonUtil::SetString(obj, "q", "\"\\\n\x01/");
    JsonUtil::SetInt(obj, "n", -5);
    JsonUtil::SetBool(obj, "b", true);
    JsonUtil::AddNode(obj, "arr", JsonUtil::NodeKind::Array);
    EXPECT_EQ(JsonUtil::Write(obj),
              "{\"a\":\"caf\xE9\",\"q\":\"\\\"\\\\\\n\\u0001/\",\"n\":-5,\"b\":true,\"arr\":[]}");
    EXPECT_EQ(JsonUtil::Write(
                  Value::array({"\b\f\r\tx\x7F\x1F", "", false, nullptr, 4294967296U, -2147483648LL, 1.5})),
              "[\"\\b\\f\\r\\tx\x7F\\u001f\",\"\",false,null,4294967296,-2147483648,1.5]");
    // Write yields text only for objects and arrays; a string, a number and null all give "".
    EXPECT_EQ(JsonUtil::Write(Value("text")), "");
    EXPECT_EQ(JsonUtil::Write(Value(3)), "");
    EXPECT_EQ(JsonUtil::Write(Value()), "");
}

// The tree writer quotes in place: every byte, at every place of a text, comes out as AppendQuoted
// writes it, within the bound.
TEST(JsonWrite, QuotedInPlaceEqualsAppendedForEveryByteAtEveryPlace)
{
    // Each of the 256 bytes is tried at each of 19 places, in the full text and in a copy cut just
    // after the byte, so the byte is also tested at the very end.
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t place = 0; place < 19; ++place) {
            std::string text(19, 'a');
            text[place] = static_cast<char>(byte);
            for (const std::string& sample : {text, text.substr(0, place + 1)}) {
                std::string appended;
                JsonUtil::AppendQuoted(sample, appended);
                // The buffer is sized by QuotedSizeBound, then shrunk to the end pointer
                // WriteQuoted returns.
                std::string written(JsonUtil::QuotedSizeBound(sample.size()), '\0');
                written.resize(
                    static_cast<std::size_t>(JsonUtil::WriteQuoted(sample, written.data()) - written.data()));
                ASSERT_EQ(written, appended) << "byte " << byte << " at " << place;
            }
        }
    }
    // Three control characters take six bytes each, plus two quotes, which makes 20. The written
    // length must equal the bound exactly, so the bound is tight for the worst case.
    std::string worst(JsonUtil::QuotedSizeBound(3), '\0');
    EXPECT_EQ(JsonUtil::WriteQuoted("\x01\x02\x1f", worst.data()) - worst.data(),
              static_cast<std::ptrdiff_t>(worst.size()));
    EXPECT_EQ(worst, R"("\u0001\u0002\u001f")");
}

// Members appended after a filled tree (as a reply gains its flags after the message) keep the
// tree, their order and duplicate names across the object's growth.
TEST(JsonMembers, ObjectGrowingPastItsCapacityKeepsEveryMember)
{
    Value obj = Value::object();
    // The tree reference is filled at once, before any further append to obj, while it is still
    // valid.
    Value& tree = JsonUtil::AddNode(obj, "tree", JsonUtil::NodeKind::Array);
    JsonUtil::SetString(JsonUtil::AddNode(tree, nullptr, JsonUtil::NodeKind::Object), "v", "leaf");
    std::string expected = R"({"tree":[{"v":"leaf"}])";
    // Forty appends under two alternating names grow the object well past its first size; every
    // duplicate must stay in order.
    for (int i = 0; i < 40; ++i) {
        JsonUtil::SetInt(obj, i % 2 == 0 ? "even" : "odd", i);
        expected += i % 2 == 0 ? ",\"even\":" : ",\"odd\":";
        expected += std::to_string(i);
    }
    EXPECT_EQ(JsonUtil::Write(obj), expected + "}");
    // Lookup finds the first "odd", which was set with i = 1.
    EXPECT_EQ(JsonUtil::GetInt(obj, "odd", -1), 1);
}

TEST(JsonMembers, SetHelpersAppendAndLookupFindsTheFirst)
{
    Value obj = Value::object();
    // The two setters append two members named "a" rather than replacing one.
    JsonUtil::SetString(obj, "a", "1");
    JsonUtil::SetCString(obj, "a", "2");
    EXPECT_EQ(JsonUtil::Write(obj), R"({"a":"1","a":"2"})");
    // GetMember returns the first of the duplicates, "1".
    EXPECT_EQ(JsonUtil::GetMember(obj, "a", "X", 1).get<std::string>(), "1");

    // Parsed texts keep member order as written.
    EXPECT_EQ(JsonUtil::Write(JsonUtil::Parse(R"({"z":1,"a":2,"m":3})")), R"({"z":1,"a":2,"m":3})");
}

TEST(JsonMembers, AddNodeReturnsTheChildToFill)
{
    Value result = Value::object();
    Value& list = JsonUtil::AddNode(result, "items", JsonUtil::NodeKind::Array);
    // The list and item references are used up before the next append to result, which could move
    // them.
    Value& item = JsonUtil::AddNode(list, nullptr, JsonUtil::NodeKind::Object);
    JsonUtil::SetInt(item, "id", 7);
    Value& text = JsonUtil::AddNode(result, "t", JsonUtil::NodeKind::String);
    text = "x";
    EXPECT_EQ(JsonUtil::Write(result), R"({"items":[{"id":7}],"t":"x"})");

    // The lookups chain through array element [0]; the file and line arguments matter only for the
    // log on failure.
    const Value& nested =
        JsonUtil::GetMemberConst(JsonUtil::GetMemberConst(result, "items", "X", 1)[0], "id", "X", 2);
    EXPECT_EQ(nested.get<int>(), 7);
}

// The cause of the error 50006 that the read raises; "" when it raises none.
template <typename Read>
std::string Refusal(Read read)
{
    // Any exception other than ProxyException passes through to fail the test. No exception at all
    // returns "".
    try {
        read();
    } catch (const TealProxy::ProxyException& e) {
        const Value error = JsonUtil::Parse(e.Json());
        EXPECT_EQ(error["errorCode"], 50006) << e.Json();
        return error["cause"].get<std::string>();
    }
    return "";
}

TEST(JsonMembers, AMissingRequiredMemberIsRefusedNamingIt)
{
    Value args = JsonUtil::Parse(R"({"other":1})");
    EXPECT_EQ(Refusal([&] { JsonUtil::GetMember(args, "message", "X", 12); }), "message");
    EXPECT_EQ(Refusal([&] { JsonUtil::GetMemberConst(args, "message", "X", 12); }), "message");
    // A parent name is prefixed to the member named in the cause.
    EXPECT_EQ(Refusal([&] { JsonUtil::GetMemberConst(args, "message", "X", 12, "template"); }),
              "template.message");
    // An element that is no object has no members either.
    EXPECT_EQ(Refusal([&] { JsonUtil::GetMemberConst(JsonUtil::Parse("5"), "no", "X", 12); }), "no");
    EXPECT_FALSE(JsonUtil::HasMember(args, "message"));
    EXPECT_TRUE(JsonUtil::HasMember(args, "other"));
}

// One rule for every reader: a text is a JSON string (null reads as ""), an int a JSON number, a
// bool a JSON boolean; anything else is refused naming the member, never coerced.
TEST(JsonMembers, EveryReaderTakesOnlyItsOwnKind)
{
    // One value of each kind. Strings that look like numbers or booleans test that readers never
    // coerce.
    const Value obj = JsonUtil::Parse(R"({"f":3.9,"nf":-3.9,"big":1e20,"t":true,"s":"42","z":0,"st":"true",)"
                                      R"("nul":null,"o":{},"a":[1],"objs":[{}],"text":"a\r\nb"})");
    struct Case
    {
        const char* member;
        const char* reader;
        std::string refused; // the member named, "" when the read is taken
    };
    const auto read = [&](const Case& c) {
        const std::string name = c.member;
        const std::string reader = c.reader;
        if (reader == "int") {
            (void)JsonUtil::GetInt(obj, name, 0);
        } else if (reader == "bool") {
            (void)JsonUtil::GetBool(obj, name, false);
        } else if (reader == "text") {
            (void)JsonUtil::GetString(obj, name, "");
        } else if (reader == "required int") {
            (void)JsonUtil::RequiredInt(obj, name, "X", 1);
        } else if (reader == "required bool") {
            (void)JsonUtil::RequiredBool(obj, name, "X", 1);
        } else if (reader == "required text") {
            (void)JsonUtil::RequiredString(obj, name, "X", 1);
        } else if (reader == "array") {
            (void)JsonUtil::RequiredArray(obj, name, "X", 1);
        } else {
            (void)JsonUtil::RequiredObjectArray(obj, name, "X", 1);
        }
    };
    // A null or absent member takes the default for the optional readers but is refused by the
    // required ones. A null text is the exception: RequiredString reads it as "".
    const Case cases[] = {
        {"f", "int", ""},
        {"s", "int", "s"},
        {"t", "int", "t"},
        {"o", "int", "o"},
        {"nul", "int", ""},
        {"absent", "int", ""},
        {"nul", "required int", "nul"},
        {"absent", "required int", "absent"},
        {"t", "bool", ""},
        {"z", "bool", "z"},
        {"st", "bool", "st"},
        {"nul", "bool", ""},
        {"nul", "required bool", "nul"},
        {"text", "text", ""},
        {"nul", "text", ""},
        {"z", "text", "z"},
        {"t", "text", "t"},
        {"a", "text", "a"},
        {"o", "required text", "o"},
        {"nul", "required text", ""},
        {"a", "array", ""},
        {"o", "array", "o"},
        {"s", "array", "s"},
        {"objs", "objects", ""},
        {"a", "objects", "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refusal([&] { read(c); }), c.refused) << c.member << " as " << c.reader;
    }
    // What is taken, as it is taken.
    EXPECT_EQ(JsonUtil::GetInt(obj, "f", -9), 3);
    EXPECT_EQ(JsonUtil::GetInt(obj, "nf", -9), -3);
    EXPECT_EQ(JsonUtil::GetInt(obj, "big", -9), INT_MAX);
    EXPECT_EQ(JsonUtil::GetInt(obj, "nul", -9), -9);
    EXPECT_EQ(JsonUtil::GetInt(obj, "absent", -9), -9);
    EXPECT_TRUE(JsonUtil::GetBool(obj, "t", false));
    EXPECT_TRUE(JsonUtil::GetBool(obj, "absent", true));
    EXPECT_EQ(JsonUtil::GetString(obj, "nul", "d"), "");
    // The default comes back as passed, with its \r\n intact; only read texts are normalised.
    EXPECT_EQ(JsonUtil::GetString(obj, "absent", "d\r\n"), "d\r\n"); // default untouched
    // The \r\n in the member is normalised to \n.
    EXPECT_EQ(JsonUtil::GetString(obj, "text", ""), "a\nb");
    EXPECT_EQ(JsonUtil::RequiredString(obj, "s", "X", 1), "42");
    EXPECT_EQ(Refusal([] { (void)JsonUtil::TextArgument(JsonUtil::Parse("5"), "sections"); }), "sections");
    // A text holding a character no message text holds is refused naming it and where it stands,
    // never cut at a NUL.
    const Value texts =
        JsonUtil::Parse(R"({"nul":"AB\u0000C","nel":"x\ny\u0085","fine":"\ud83d\ude00 e\u0301\u200b"})");
    // The NUL is the third character, so it is reported there rather than cutting the text to
    // "AB".
    EXPECT_EQ(Refusal([&] { (void)JsonUtil::GetString(texts, "nul", ""); }),
              "nul, character 3: a NUL byte, which no text holds");
    EXPECT_EQ(Refusal([&] { (void)JsonUtil::RequiredString(texts, "nel", "X", 1); }),
              "nel, line 2, character 2: the control character U+0085, which no text holds");
    // The other characters of "fine", a surrogate pair among them, are taken and returned as their
    // UTF-8 bytes.
    EXPECT_EQ(JsonUtil::GetString(texts, "fine", ""), "\xF0\x9F\x98\x80 e\xCC\x81\xE2\x80\x8B");
}

TEST(JsonText, LineEndsAreNormalised)
{
    // A \r\n or \n\r pair becomes one \n, and so does "\r\r\n", but "\r\r" gives two. A lone \r,
    // even at the end, becomes \n.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\r\nb", "a\nb"}, {"a\rb", "a\nb"}, {"a\n\rb", "a\nb"}, {"\r\n\r\n", "\n\n"},
        {"a\r\rb", "a\n\nb"}, {"a\r", "a\n"},   {"plain", "plain"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(JsonUtil::AsString(Value(in)), out);
        EXPECT_EQ(JsonUtil::AsStringUnchecked(Value(in)), out);
    }
    // A null value reads as "".
    EXPECT_EQ(JsonUtil::AsString(Value()), "");
}

TEST(JsonText, BinaryMessageValues)
{
    // An armoured text is recognised only when both the BEGIN line and the END line are present;
    // the BEGIN line alone is refused below, as is any value that is not a string.
    const Value armoured("x\n-----BEGIN TEAL BINARY MESSAGE-----\nAAE=\n-----END TEAL BINARY MESSAGE-----\n");
    EXPECT_TRUE(JsonUtil::IsBinaryMessageValue(armoured));
    EXPECT_FALSE(JsonUtil::IsBinaryMessageValue(Value("-----BEGIN TEAL BINARY MESSAGE-----")));
    EXPECT_FALSE(JsonUtil::IsBinaryMessageValue(Value(1)));
    // A value that is not a string decodes to "" rather than failing.
    EXPECT_EQ(JsonUtil::AsBase64Decoded(Value("Zm8=")), "fo");
    EXPECT_EQ(JsonUtil::AsBase64Decoded(Value(5)), "");
}

TEST(Base64, EncodesAndDecodesStandardForm)
{
    // These cases cover both padding lengths, no padding, and bytes 0x00 and 0xFF, which must
    // survive both ways.
    const std::pair<std::string, std::string> cases[] = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), text);
        EXPECT_EQ(Base64EncodeBuffer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                  text);
        EXPECT_EQ(Base64Decode(text), bytes);
    }
    // A null pointer with length 0 encodes to "".
    EXPECT_EQ(Base64Encode(nullptr, 0), "");
}

TEST(Base64, InvalidTextsDecodeToEmpty)
{
    // The empty text, a length that is not a multiple of four, '=' inside the text, and characters
    // outside the alphabet, a space among them, all decode to "".
    for (const char* text : {"", "abc", "a=bc", "ab=c", "a===", "Zg=!", "Zm9v!A==", "Zm 9"}) {
        EXPECT_EQ(Base64Decode(text), "") << text;
    }
}
