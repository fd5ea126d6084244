// The personal option that keeps message text lines to 69 columns, over HTTP with the real program
// and engine: values of every script wrap between whole characters, counted as characters, and
// every text form the editor writes under the option opens again value for value.
#include "tests/e2e/EditSession.h"
#include "tests/support/FileText.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <vector>

namespace {

using namespace E2e;

constexpr int kLineLimit = 69;
std::string Repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

int Characters(const std::string& utf8)
{
    return icu::UnicodeString::fromUTF8(utf8).countChar32();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The faults of a message text written under the option: bytes that are not UTF-8, a line longer
// than the limit in characters, a soft break (a blank ending a line and one beginning the next,
// which reading removes) that falls inside a user-perceived character, and a line cut inside a
// run without blanks before it was full.
std::vector<std::string> LineFaults(const std::string& text)
{
    std::vector<std::string> faults;
    std::string back;
    icu::UnicodeString::fromUTF8(text).toUTF8String(back);
    if (back != text) {
        return {"the text is not UTF-8"};
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        return {"no character break iterator"};
    }
    const std::vector<std::string> lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (Characters(line) > kLineLimit) {
            faults.push_back("line " + std::to_string(i + 1) + " holds " + std::to_string(Characters(line)) +
                             " characters: " + line);
        }
        const bool softBreak = i + 1 < lines.size() && !line.empty() && line.back() == ' ' &&
                               !lines[i + 1].empty() && lines[i + 1].front() == ' ';
        if (!softBreak) {
            continue;
        }
        // The value as read back, joined where the soft break was.
        const std::string before = line.substr(0, line.size() - 1);
        const icu::UnicodeString joined = icu::UnicodeString::fromUTF8(before + lines[i + 1].substr(1));
        characters->setText(joined);
        const int32_t at = icu::UnicodeString::fromUTF8(before).length();
        if (!characters->isBoundary(at)) {
            faults.push_back("line " + std::to_string(i + 1) + " ends inside a character: " + line);
        }
        const int32_t next = characters->following(at);
        const bool run = before.find(' ') == std::string::npos;
        if (run && Characters(line) + joined.countChar32(at, next - at) <= kLineLimit) {
            faults.push_back("line " + std::to_string(i + 1) + " is cut before it is full: " + line);
        }
    }
    return faults;
}

// The character columns of a line's "/" separators.
std::vector<int> SeparatorColumns(const std::string& line)
{
    std::vector<int> columns;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(line);
    for (int32_t i = 0, column = 0; i < text.length(); i = text.moveIndex32(i, 1), ++column) {
        if (text.char32At(i) == '/') {
            columns.push_back(column);
        }
    }
    return columns;
}

class SixtyNineColumns : public EditSession
{
protected:
    void SetUp() override
    {
        EditSession::SetUp();
        ASSERT_EQ(Call("setOptions", {{"others", {{"Max69CharacterLines", true}}}}).body, "{}");
    }

    // Every form of the message text the editor writes under the option: each holds lines that
    // keep to the limit and reopens with the values the document holds.
    void ExpectEveryTextFormOpensAgain(const std::string& what)
    {
        const std::vector<std::string> values = TreeValues();
        const auto check = [&](const std::string& form, const std::string& text, const Json& reopened) {
            for (const std::string& fault : LineFaults(text)) {
                ADD_FAILURE() << what << ", " << form << ": " << fault;
            }
            EXPECT_FALSE(reopened.contains("unableToParseMessage"))
                << what << ", " << form << reopened.dump();
            EXPECT_EQ(TreeValues(), values) << what << ", " << form << ":\n" << text;
        };
        const std::string downloaded = Download();
        check("download", downloaded, OpenUpload("d.tlx", downloaded));
        for (const char* file : {"m.tlx", "m.ad3", "m.txt"}) {
            const Answer saved =
                Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", file}});
            ASSERT_EQ(saved.status, 200) << what << ", " << file << ": " << saved.body;
            const Json reopened = CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                                                   {"file", file},
                                                                   {"bestMatch", true},
                                                                   {"importFile", false}});
            check(file, ReadFile(installation_.Files() / file), reopened);
        }
    }

    // The path of a field: the occurrence-th set with the key, the child at index.
    Json PathToField(const Json& tree, const std::string& key, int occurrence, int index)
    {
        int seen = 0;
        const Json set = PathWhere(tree["message"], [&](const Json& n) {
            return n.value("setId", "") == key && seen++ == occurrence;
        });
        Json path = set;
        const Json* node = NodeAt(tree["message"], set);
        if (node == nullptr) {
            ADD_FAILURE() << "no " << key << " #" << occurrence + 1;
            return path;
        }
        path.push_back((*node)["children"][index]["id"]);
        return path;
    }
};

TEST_F(SixtyNineColumns, ValuesOfEveryScriptWrapBetweenWholeCharacters)
{
    // Each value fills more than a line. After "RMKS/" and "AMPN/" 63 characters fit before the
    // soft break's blank, on a following line 67: odd numbers, so a cut counted in code points
    // would fall between a letter and its mark, inside the family emoji or inside a flag.
    const struct
    {
        const char* key;
        int occurrence;
        int index;
        std::string value;
    } fields[] = {
        {"RMKS", 0, 0,
         Repeated("中文測試日本語한국어", 12) + Repeated("\xF0\x9F\xA7\xAD", 40)}, // and compasses
        {"GENTEXT", 0, 1, Repeated("\xF0\x9F\x87\xB3\xF0\x9F\x87\xB4", 70)}, // flags: regional indicators
        {"GENTEXT", 1, 1, Repeated("\xC3\x89", 100)},                        // É
        {"AMPN", 0, 0, Repeated("E\xCC\x81", 50)},                           // E and a combining acute
        {"AMPN", 1, 0,
         Repeated("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 20)},
    };
    const Json tree = Open("opgen-valid.txt");
    for (const auto& f : fields) {
        const Answer changed =
            Call("changeFieldValue",
                 {{"path", PathToField(tree, f.key, f.occurrence, f.index)}, {"newValue", f.value}});
        ASSERT_EQ(changed.status, 200) << f.key << ": " << changed.body;
    }
    ExpectEveryTextFormOpensAgain("free text");
    // A set copied to the clipboard is message text too.
    const Json set = PathWhere(CallJson("getMessageTree", {{"recurse", true}})["message"],
                               [](const Json& n) { return n.value("setId", "") == "RMKS"; });
    EXPECT_EQ(LineFaults(CallJson("copyElement", {{"path", set}}).value("value", "")),
              std::vector<std::string>{});

    // A table whose title column holds 28 ideographs still fits the limit when its columns are
    // padded by characters: every row keeps its separators in the same columns.
    const Json table = Open("optask-comms-table.txt");
    Json title = PathToField(table, "CCTLIST", 0, 0);
    title.push_back((*NodeAt(table["message"], title))["children"][1]["id"]);
    const Answer changed =
        Call("changeFieldValue", {{"path", title}, {"newValue", Repeated("中文測試日本語", 4)}});
    ASSERT_EQ(changed.status, 200) << changed.body;
    ExpectEveryTextFormOpensAgain("table");
    const std::vector<std::string> lines = Lines(Download());
    const auto key = std::find(lines.begin(), lines.end(), "CCTLIST");
    ASSERT_NE(key, lines.end());
    const std::vector<int> header = SeparatorColumns(key[1]);
    for (auto row = key + 2; row != lines.end() && row[-1].find("//") == std::string::npos; ++row) {
        const std::vector<int> columns = SeparatorColumns(*row);
        EXPECT_EQ(
            std::vector<int>(columns.begin(), columns.begin() + std::min(columns.size(), header.size())),
            header)
            << *row;
    }
}

} // namespace
