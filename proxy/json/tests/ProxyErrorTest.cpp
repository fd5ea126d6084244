// The JSON error objects and the error-text file loader.
#include "proxy/json/ProxyError.h"

#include "base/engine/EngineException.h"
#include "proxy/json/BuiltInErrorTexts.h"
#include "proxy/json/ErrorTexts.h"
#include "proxy/json/ProxyException.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <vector>

using namespace TealProxy;

namespace {

// Each test writes its XML into a scratch folder and loads it from there. The loaded texts are
// cleared before and after every test, so a file loaded by one test cannot change what another
// test sees.
class ErrorTextFile : public ::testing::Test
{
protected:
    void SetUp() override { ClearErrorTexts(); }
    void TearDown() override { ClearErrorTexts(); }

    // Loads the given XML and returns what reached the forms engine.
    std::map<unsigned, std::string> Load(const std::string& xml)
    {
        // The temporary ofstream is destroyed at the end of the statement, which flushes and
        // closes the file before LoadErrorTexts opens it.
        std::ofstream(path_) << xml;
        std::map<unsigned, std::string> engine;
        // The callback collects what the loader hands to the engine into a map, so a test can
        // compare it as a whole.
        LoadErrorTexts(path_.string(), [&](unsigned code, const std::string& text) { engine[code] = text; });
        return engine;
    }

    static std::string Text(const std::string& key)
    {
        // A lookup that finds nothing is expected to leave the string as it was. The sentinel
        // therefore tells a missing key apart from one found with an empty text, such as novalue.
        std::string text = "<unchanged>";
        LookupErrorText(key, text);
        return text;
    }

    // Declared before path_ because members are initialised in declaration order, and path_ is
    // built from the folder.
    const TestSupport::ScratchFolder scratch_{"errortexts"};
    const std::filesystem::path path_ = scratch_ / "errortexts.xml";
};

// The text expected for a code that has neither a file text nor a built-in one. It is used as it
// stands, without a " Reason: " part.
const char* const kFallback = "Unexpected error from server. Please check the application log file.";

} // namespace

TEST_F(ErrorTextFile, NumberedErrorObjects)
{
    // Without a file the program's own text says what went wrong; a code it does not raise keeps
    // the fixed text, without the cause.
    EXPECT_EQ(
        MakeProxyErrorJson(50000, "foo"),
        R"({"errorMessage":"The server has no operation of this name. Reason: foo","errorCode":50000,)"
        R"("errorText":"The server has no operation of this name. Reason: foo","cause":"foo","argument":"foo"})");
    EXPECT_EQ(MakeProxyErrorJson(50001, "foo"), std::string(R"({"errorMessage":")") + kFallback +
                                                    R"(","errorCode":50001,"errorText":")" + kFallback +
                                                    R"(","cause":"foo","argument":"foo"})");

    // A file text replaces the built-in one for the same code, and a non-empty cause is appended
    // as " Reason: <cause>".
    Load(R"(<zul><text key="50000" value="Unknown operation."/></zul>)");
    EXPECT_EQ(MakeProxyErrorJson(50000, "foo"),
              R"({"errorMessage":"Unknown operation. Reason: foo","errorCode":50000,)"
              R"("errorText":"Unknown operation. Reason: foo","cause":"foo","argument":"foo"})");
    // With an empty cause no " Reason: " part is added, while cause and argument stay present as
    // empty strings.
    EXPECT_EQ(MakeProxyErrorJson(50000, ""), R"({"errorMessage":"Unknown operation.","errorCode":50000,)"
                                             R"("errorText":"Unknown operation.","cause":"","argument":""})");
    try {
        // The quote in the cause checks that the JSON escapes it: the cause member must read a\"b.
        ThrowProxyError(50000, "a\"b");
        FAIL() << "no exception";
    } catch (const ProxyException& e) {
        // what() gives a fixed text. The error object travels in Json(), which must equal what
        // MakeProxyErrorJson builds for the same code and cause.
        EXPECT_STREQ(e.what(), "a ProxyException");
        EXPECT_EQ(e.Json(), MakeProxyErrorJson(50000, "a\"b"));
        EXPECT_NE(e.Json().find(R"("cause":"a\"b")"), std::string::npos);
    }
}

// The application codes the program raises: every constant of 50000 and above that the namespace
// ErrorCode of ProxyError.h declares, read from the header itself.
std::vector<int> DeclaredApplicationCodes()
{
    // The header is read from the source tree, so a code added to it is checked without any change
    // to this test.
    const std::string header =
        TestSupport::ReadFile(std::string(TEAL_SOURCE_DIR) + "/proxy/json/ProxyError.h");
    const std::size_t begin = header.find("namespace ErrorCode {");
    // The closing marker is searched for only after the opening one, so an earlier closing comment
    // cannot cut the block short.
    const std::size_t end = header.find("} // namespace ErrorCode", begin);
    EXPECT_NE(begin, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    const std::string block = header.substr(begin, end - begin);
    // Only lines of exactly this shape are matched, with one space on each side of "=". The
    // captured group is the decimal value.
    const std::regex constant(R"(inline constexpr int k\w+ = (\d+);)");
    std::vector<int> codes;
    for (auto match = std::sregex_iterator(block.begin(), block.end(), constant);
         match != std::sregex_iterator(); ++match) {
        if (const int code = std::stoi((*match)[1]); code >= 50000) {
            codes.push_back(code);
        }
    }
    return codes;
}

// Every application code the program raises has a text of its own; the file's text comes first.
TEST_F(ErrorTextFile, EveryApplicationCodeHasABuiltInText)
{
    const std::vector<int> codes = DeclaredApplicationCodes();
    // The lower bound catches a header whose layout no longer fits the pattern. An empty list
    // would let every check below pass without testing anything.
    ASSERT_GE(codes.size(), 27U) << "the codes of ProxyError.h were not read";
    std::set<std::string> texts;
    for (const int code : codes) {
        // Non-null is asserted first because building a std::string from a null pointer for the
        // set would be undefined.
        ASSERT_NE(BuiltInErrorText(code), nullptr) << code;
        texts.insert(BuiltInErrorText(code));
    }
    // The set is as large as the list of codes only when no two codes share a text.
    EXPECT_EQ(texts.size(), codes.size()) << "each code says something of its own";
    // 50028 gets a file text and 50030 none, so the two lookups show the file taking precedence
    // and the built-in text filling the gap.
    Load(R"(<zul><text key="50028" value="From the file."/></zul>)");
    std::string text;
    ASSERT_TRUE(ErrorTextOfCode(50028, text));
    EXPECT_EQ(text, "From the file.");
    ASSERT_TRUE(ErrorTextOfCode(50030, text));
    EXPECT_EQ(text, BuiltInErrorText(50030));
}

TEST_F(ErrorTextFile, EngineErrorObjects)
{
    Load(R"(<zul><text key="40056" value="Not installed."/></zul>)");
    struct Case
    {
        int engineCode;
        std::string json;
    };
    // 40056 has a file text and keeps its own code with the cause appended. 123 has no text, so
    // the object reports code 500 with the fallback. Engine errors leave argument empty, unlike
    // numbered errors, where it repeats the cause.
    const Case cases[] = {
        {40056, R"({"errorMessage":"Not installed. Reason: gone","errorCode":40056,)"
                R"("errorText":"Not installed. Reason: gone","cause":"gone","argument":""})"},
        {123, std::string(R"({"errorMessage":")") + kFallback + R"(","errorCode":500,"errorText":")" +
                  kFallback + R"(","cause":"gone","argument":""})"},
    };
    for (const auto& c : cases) {
        try {
            ThrowEngineError(Forms::Engine::Exception(c.engineCode, "gone"));
            FAIL() << "no exception";
        } catch (const ProxyException& e) {
            EXPECT_EQ(e.Json(), c.json);
        }
    }
}

TEST_F(ErrorTextFile, KeysAreSortedBetweenEngineAndTable)
{
    // The file mixes what the loader must tell apart: a prolog and a DTD entity, numeric keys on
    // both sides of 30000, keys with a blank, letters or a sign, missing attributes, a duplicate
    // key and an element that is not text.
    const auto engine = Load(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE zul [<!ENTITY co "Company">]>
<zul>
  <text key="12" value="engine twelve"/>
  <text key="0" value="engine zero"/>
  <text key="30000" value="thirty thousand"/>
  <text key="29999" value="engine last"/>
  <text key="HelpGenerationNotificationText" value="help"/>
  <text key=" 12" value="blank"/>
  <text key="12a" value="alpha"/>
  <text key="-5" value="negative"/>
  <text/>
  <text key="novalue"/>
  <text key="dup" value="first"/>
  <text key="dup" value="second"/>
  <text key="ent" value="&co; &amp; caf&#233;"/>
  <other key="99999" value="not a text element"/>
</zul>)");
    // Only plain decimal keys below 30000 reach the engine. For example 29999 goes to the engine,
    // while 30000 stays in the table.
    const std::map<unsigned, std::string> expectedEngine{
        {0, "engine zero"}, {12, "engine twelve"}, {29999, "engine last"}};
    EXPECT_EQ(engine, expectedEngine);

    // Every other key stays in the table as written: " 12" and "12a" are not read as 12, a missing
    // value gives an empty text, the later duplicate wins, and entities are expanded, with &#233;
    // stored as UTF-8. Keys sent to the engine, keys never given and non-text elements are not
    // found.
    const std::pair<std::string, std::string> table[] = {
        {"30000", "thirty thousand"},
        {"HelpGenerationNotificationText", "help"},
        {" 12", "blank"},
        {"12a", "alpha"},
        {"-5", "negative"},
        {"novalue", ""},
        {"dup", "second"},
        {"ent", "Company & caf\xC3\xA9"},
        {"12", "<unchanged>"},
        {"-1", "<unchanged>"},
        {"99999", "<unchanged>"},
    };
    for (const auto& [key, text] : table) {
        EXPECT_EQ(Text(key), text) << key;
    }
    std::string byCode;
    // Looked up by number, 30000 finds the text stored under its decimal key.
    EXPECT_TRUE(LookupErrorTextByCode(30000, byCode));
    EXPECT_EQ(byCode, "thirty thousand");
}

TEST_F(ErrorTextFile, UnusableFilesLoadNothing)
{
    // A wrong root element, a truncated document and an empty file each load nothing, into neither
    // the engine nor the table.
    for (const char* xml :
         {R"(<root><text key="30000" value="x"/></root>)", "<zul><text key=\"30000\" value=\"x\">", ""}) {
        EXPECT_TRUE(Load(xml).empty());
        EXPECT_EQ(Text("30000"), "<unchanged>") << xml;
    }
    // A file that cannot be opened leaves the table empty and does not throw.
    LoadErrorTexts("/nonexistent/folder/texts.xml", nullptr);
    EXPECT_EQ(Text("30000"), "<unchanged>");
}
