// The printed sheets of a message through the real program and the installed HTML-to-PDF program,
// read back with pdftotext per sheet (words with their boxes), with the checks every print gets:
// both readers (poppler's pdftotext and mupdf's mutool) read every content stream without a
// complaint, every word lies inside its sheet, every value of the message is somewhere in the text.
#pragma once

#include "platform/ChildProcess.h"
#include "tests/e2e/ReadModeSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <vector>

namespace E2e {

struct Word
{
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    std::string text;
};

struct Sheet
{
    double width = 0;
    double height = 0;
    std::vector<Word> words;

    bool Has(const std::string& text) const
    {
        return std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
    }
    const Word* Find(const std::string& text) const
    {
        const auto it =
            std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
        return it == words.end() ? nullptr : &*it;
    }
};

inline std::string Unescaped(std::string text)
{
    for (const auto& [entity, character] : {std::pair{"&lt;", "<"},
                                            {"&gt;", ">"},
                                            {"&quot;", "\""},
                                            {"&apos;", "'"},
                                            {"&#39;", "'"},
                                            {"&amp;", "&"}}) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, std::string(entity).size(), character);
        }
    }
    return text;
}

// Upper case without white space, so that a value wrapped over lines or shown in title case is found.
inline std::string Squeezed(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// The values of a message text: the fields of every set but its name. The plan sets of the
// emission-control matrix and the duties of the duty matrix are shown by the matrices in their own
// form (a status under its equipment, a mark under its unit), not as the values they were written as;
// a matrix heading shows the first 27 characters of equipment number and name.
inline std::vector<std::string> Values(const std::string& message)
{
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find("//", start);
        if (end == std::string::npos) {
            end = message.size();
        }
        std::string set = message.substr(start, end - start);
        set.erase(0, set.find_first_not_of("\n "));
        start = end + 2;
        std::vector<std::string> fields;
        for (std::size_t at = 0; at <= set.size();) {
            const std::size_t slash = std::min(set.find('/', at), set.size());
            fields.push_back(set.substr(at, slash - at));
            at = slash + 1;
        }
        if (fields.size() < 2 || fields[0] == "EMCONPL") {
            continue;
        }
        const std::size_t last = fields[0] == "DUTY" ? 2 : fields.size();
        for (std::size_t i = 1; i < last; ++i) {
            if (!fields[i].empty() && fields[i] != "-") {
                values.push_back(fields[0] == "EMCONFM" ? fields[i].substr(0, 24) : fields[i]);
            }
        }
    }
    return values;
}

// A text layer as a user copies it: compatibility forms (Arabic presentation forms, ligatures) made
// plain, direction marks and zero-width characters read as blanks.
inline std::string AsCopied(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString plain = nfkc->normalize(icu::UnicodeString::fromUTF8(text), status);
    EXPECT_TRUE(U_SUCCESS(status));
    icu::UnicodeString kept;
    for (int32_t i = 0; i < plain.length(); ++i) {
        const char16_t c = plain[i];
        const bool mark =
            (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        kept += mark ? char16_t(u' ') : c; // a mark stands between a number and the word after it
    }
    std::string out;
    return kept.toUTF8String(out);
}

// poppler's text with the direction controls it puts around a hyphen inside a right-to-left word
// ("מגה\u202A-\u202Cהרץ": a hyphen is a sign of numbers to it) left out; the others read as blanks.
inline std::string WithoutControlsInsideWords(const std::string& read)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(read);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t c = text[i];
        const bool control = c >= 0x202A && c <= 0x202E;
        const bool inside = control && i > 0 && i + 1 < text.length() && !u_isUWhiteSpace(text[i - 1]) &&
                            !u_isUWhiteSpace(text[i + 1]) && (text[i - 1] == u'-' || text[i + 1] == u'-');
        if (!inside) {
            kept += control ? char16_t(u' ') : c;
        }
    }
    std::string out;
    return kept.toUTF8String(out);
}

// The text layer as poppler reads it.
inline std::string PopplerText(const std::filesystem::path& pdf)
{
    return Platform::RunProgram({{"/usr/bin/pdftotext", pdf.string(), "-"}, std::nullopt, true},
                                std::chrono::seconds(60))
        .output;
}

// The text layer as a user copies it from poppler's reading (AsCopied).
inline std::string CopiedText(const std::filesystem::path& pdf)
{
    return AsCopied(PopplerText(pdf));
}

// pdffonts' rows: name, and whether the font is embedded.
inline std::vector<std::pair<std::string, bool>> Fonts(const std::filesystem::path& pdf)
{
    const Platform::ChildOutcome listed = Platform::RunProgram(
        {{"/usr/bin/pdffonts", pdf.string()}, std::nullopt, true}, std::chrono::seconds(60));
    static const std::regex row(R"re(^(\S+)\s.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)re");
    std::vector<std::pair<std::string, bool>> fonts;
    std::istringstream lines(listed.output);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, row)) {
            fonts.emplace_back(m[1], m[2] == "yes");
        }
    }
    return fonts;
}

class PrintedSheets : public ReadModeSession
{
protected:
    void SetUp() override
    {
        for (const char* tool :
             {"/usr/bin/wkhtmltopdf", "/usr/bin/qpdf", "/usr/bin/pdftotext", "/usr/bin/mutool"}) {
            if (!std::filesystem::exists(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        ReadModeSession::SetUp();
    }

    // The message printed, its sheets as pdftotext reads them, every general check made.
    std::vector<Sheet> Print(const std::string& message, const std::string& name)
    {
        Load(message);
        return PrintCurrent(name, Values(message));
    }

    // The current document printed: the answer served, every word inside its sheet, every value
    // somewhere in the text.
    std::vector<Sheet> PrintCurrent(const std::string& name, const std::vector<std::string>& values)
    {
        const Answer answer = Call("generatePdf", Json::object());
        EXPECT_EQ(answer.status, 200) << name << ": " << answer.body;
        if (answer.status != 200 || answer.body.empty()) {
            return {};
        }
        const std::string uri = Json::parse(answer.body)["uri"];
        const Answer served = Get(port_, "/" + uri + "?" + session_);
        EXPECT_EQ(served.status, 200) << name;
        const std::filesystem::path file = installation_.Folder() / "served.pdf";
        std::ofstream(file, std::ios::binary) << served.body;
        const Platform::ChildOutcome boxes =
            Platform::RunProgram({{"/usr/bin/pdftotext", "-bbox", file.string(), "-"}, std::nullopt, true},
                                 std::chrono::seconds(60));
        // A reader that stops at something it cannot parse drops the rest of the page.
        EXPECT_EQ(boxes.errors, "") << name << ": poppler's complaints";
        mupdfText_ = ReadWithMupdf(file, name);
        std::vector<Sheet> sheets = Sheets(boxes.output);
        EXPECT_FALSE(sheets.empty()) << name;

        std::string all;
        // The body's words (without the markings and page numbers stamped in each sheet's top 20 mm and
        // bottom 30 mm) line by line, so that a value broken over two sheets reads on.
        constexpr double kPointsPerMillimetre = 72 / 25.4;
        std::string lines;
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            std::vector<Word> body;
            for (const Word& w : sheets[k].words) {
                all += w.text;
                const double middle = (w.yMin + w.yMax) / 2;
                if (middle > 20 * kPointsPerMillimetre &&
                    middle < sheets[k].height - 30 * kPointsPerMillimetre) {
                    body.push_back(w);
                }
                EXPECT_TRUE(w.xMin >= 0 && w.yMin >= 0 && w.xMax <= sheets[k].width + 0.5 &&
                            w.yMax <= sheets[k].height + 0.5)
                    << name << ": \"" << w.text << "\" lies outside sheet " << k + 1;
            }
            std::stable_sort(body.begin(), body.end(), [](const Word& a, const Word& b) {
                return std::lround(a.yMin) != std::lround(b.yMin) ? a.yMin < b.yMin : a.xMin < b.xMin;
            });
            for (const Word& w : body) {
                lines += w.text;
            }
        }
        all = Squeezed(all);
        lines = Squeezed(lines);
        for (const std::string& value : std::set<std::string>(values.begin(), values.end())) {
            EXPECT_TRUE(all.find(Squeezed(value)) != std::string::npos ||
                        lines.find(Squeezed(value)) != std::string::npos)
                << name << ": \"" << value << "\" is not printed";
        }
        return sheets;
    }

    // The PDF the last print served.
    std::filesystem::path Pdf() const { return installation_.Folder() / "served.pdf"; }
    // The text of the PDF the last print served as mupdf reads it.
    const std::string& MupdfText() const { return mupdfText_; }

    // The PDF's text as mupdf reads it; a complaint of mupdf about the file fails the test (but the
    // one of a build without colour management, which says nothing about the file).
    static std::string ReadWithMupdf(const std::filesystem::path& pdf, const std::string& name)
    {
        const Platform::ChildOutcome text =
            Platform::RunProgram({{"/usr/bin/mutool", "draw", "-F", "txt", pdf.string()}, std::nullopt, true},
                                 std::chrono::seconds(60));
        EXPECT_TRUE(text.Succeeded()) << name << ": mutool: " << text.errors;
        std::istringstream lines(text.errors);
        std::string complaints;
        for (std::string line; std::getline(lines, line);) {
            if (line != "warning: ICC support is not available") {
                complaints += line + "\n";
            }
        }
        EXPECT_EQ(complaints, "") << name << ": mupdf's complaints";
        return text.output;
    }

    static std::vector<Sheet> Sheets(const std::string& xhtml)
    {
        static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
        static const std::regex word(
            R"re(<word xMin="([0-9.-]+)" yMin="([0-9.-]+)" xMax="([0-9.-]+)" yMax="([0-9.-]+)">([^<]*)</word>)re");
        std::vector<Sheet> sheets;
        std::istringstream lines(xhtml);
        std::string line;
        std::smatch m;
        while (std::getline(lines, line)) {
            if (std::regex_search(line, m, page)) {
                sheets.push_back({std::stod(m[1]), std::stod(m[2]), {}});
            } else if (!sheets.empty() && std::regex_search(line, m, word)) {
                sheets.back().words.push_back(
                    {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), Unescaped(m[5])});
            }
        }
        return sheets;
    }

    // The words of the rotated headings lie between the matrix's title above and its first row.
    static void ExpectHeadingsInTheirRow(const std::vector<Sheet>& sheets, const std::string& title,
                                         const std::string& firstRow, const std::vector<std::string>& heading)
    {
        for (const Sheet& sheet : sheets) {
            const Word* top = sheet.Find(title);
            const Word* bottom = sheet.Find(firstRow);
            if (!top || !bottom) {
                continue;
            }
            for (const std::string& text : heading) {
                const Word* w = sheet.Find(text);
                ASSERT_NE(w, nullptr) << text << " is not on the sheet of " << title;
                EXPECT_GE(w->yMin, top->yMax) << text << " reaches above its heading cell";
                EXPECT_LE(w->yMax, bottom->yMin) << text << " reaches into the rows";
            }
            return;
        }
        ADD_FAILURE() << "no sheet holds " << title << " and " << firstRow;
    }

    std::string mupdfText_; // the last print's text as mupdf reads it
};

} // namespace E2e
