// The print page's texts: direction controls left open at the end of a line are left out, so that a
// value reads on the sheet as its characters stand; a hyphen lets the line break before it, never
// after it.
#include "readmode/text/HtmlText.h"
#include "readmode/text/OpenEmbeddings.h"
#include "readmode/text/WordBlocks.h"

#include <gtest/gtest.h>

namespace TealProxy::ReadMode {
namespace {

// A direction control stays only when it is closed on the same line. In the fourth case, the
// opener before the line feed is dropped, while the closer on the next line stays as it is.
TEST(SheetText, EmbeddingsAndOverridesLeftOpenAtTheEndOfALineAreLeftOut)
{
    const struct
    {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"an override never closed", "LT CDR \u202EUNCLOSED OVERRIDE", "LT CDR UNCLOSED OVERRIDE"},
        {"an embedding never closed", "\u202BALPHA BRAVO.", "ALPHA BRAVO."},
        {"an override closed", "DELTA \u202EECHO\u202C FOXTROT", "DELTA \u202EECHO\u202C FOXTROT"},
        {"an override open at the end of its line, closed on the next", "ONE \u202DTWO\nTHREE\u202C FOUR",
         "ONE TWO\nTHREE\u202C FOUR"},
        {"two nested, the inner one closed", "A \u202A B \u202E C \u202C D", "A  B \u202E C \u202C D"},
        {"an isolate closes the embeddings opened inside it", "A \u2067B \u202EC\u2069 D",
         "A \u2067B \u202EC\u2069 D"},
        {"an isolate left open stays, the embedding inside it goes", "A \u2068B \u202AC", "A \u2068B C"},
        {"a pop inside an isolate closes nothing outside it", "A \u202AB \u2066C\u202C\u2069",
         "A B \u2066C\u202C\u2069"},
        {"marks and isolates alone", "\u200FA\u200E \u2066B\u2069", "\u200FA\u200E \u2066B\u2069"},
        {"plain text", "NOTHING TO LEAVE OUT", "NOTHING TO LEAVE OUT"},
    };
    for (const auto& c : cases) {
        // Each case's description is printed with a failure, so one failing case does not hide
        // which one it was.
        EXPECT_EQ(withoutOpenEmbeddings(c.text), c.expected) << c.what;
    }
}

// A hyphen and the character after it share one hyphen span, with a break opportunity placed
// before the hyphen. A hyphen followed by a blank, or at the end of the text, is left unchanged.
TEST(SheetText, AHyphenKeepsTheCharacterAfterItOnItsLine)
{
    const struct
    {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"a token with hyphens", "SEGMENT-008-A",
         "SEGMENT<wbr><span class='zul-pdf-hyphen'>-0</span>08<wbr><span class='zul-pdf-hyphen'>-A</span>"},
        {"hyphens in a row, an entity after them", "A--&B",
         "A<wbr><span class='zul-pdf-hyphen'>--&amp;</span>B"},
        {"a hyphen before a blank, at the end, alone", "A - B-", "A - B-"},
        {"a hyphen before a letter of more than one byte", "X-\u00C9T\u00C9",
         "X<wbr><span class='zul-pdf-hyphen'>-\u00C9</span>T\u00C9"},
        {"a no-break space after a hyphen", "A-&nbsp;B",
         "A<wbr><span class='zul-pdf-hyphen'>-&nbsp;</span>B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeSheetHtml(c.text), c.expected) << c.what;
    }
    // The browser's read mode keeps its hyphens as they are.
    EXPECT_EQ(escapeHtml("SEGMENT-008"), "SEGMENT-008");
}

// Runs are measured in whole characters, not code points. The 21-letter run gets its break after
// the 16th letter, while a run of 16 letters gets no long-run span at all.
TEST(SheetText, ALongWordBreaksOnlyBetweenWholeCharactersThatNoShapingJoins)
{
    const std::string hindi = "प्रधानमंत्रीकार्यालय"; // 20 code points, 9 characters
    const struct
    {
        const char* what;
        std::string text;
        std::string expected; // "" for the text as escapeSheetHtml writes it
    } cases[] = {
        {"16 letters", "ABCDEFGHIJKLMNOP", ""},
        {"a long run, then a hyphen", "ABCDEFGHIJKLMNOPQRSTU-V",
         "<span class='zul-pdf-long'>ABCDEFGHIJKLMNOP<wbr>QRSTU</span><wbr><span "
         "class='zul-pdf-hyphen'>-V</span>"},
        {"a hyphen before a long run goes into its block", "A-BCDEFGHIJKLMNOPQR",
         "A<span class='zul-pdf-long'><wbr><span "
         "class='zul-pdf-hyphen'>-B</span>CDEFGHIJKLMNOPQ<wbr>R</span>"},
        {"a literal no-break space is one character", "ABCDEFGHIJKLMNO&nbsp;PQRS",
         "<span class='zul-pdf-long'>ABCDEFGHIJKLMNO&nbsp;<wbr>PQRS</span>"},
        {"17 Arabic letters: after the last one that joins no letter", "وزارةالدفاعوالمست",
         "<span class='zul-pdf-long'>وزارةالدفاعوا<wbr>لمست</span>"},
        {"Arabic letters that all join their neighbours", "فيفيفيفيفيفيفيفيفيفي", ""},
        {"15 voweled Arabic letters (28 code points)", "مُحَمَّدٌالْقَائِدُالْعَامُّ", ""},
        {"9 Devanagari characters (20 code points)", hindi, ""},
        {"a Devanagari conjunct is one character", hindi + hindi,
         "<span class='zul-pdf-long'>" + hindi + "प्रधानमंत्रीकार्या<wbr>लय</span>"},
        {"not after a virama (Tamil)", "Aக்ஷேத்திரம்க்ஷேத்திரம்க்ஷேத்திரம்",
         "<span class='zul-pdf-long'>Aக்ஷேத்திரம்க்ஷேத்திரம்க்ஷே<wbr>த்திரம்</span>"},
        {"6 Bengali characters (18 code points)", "স্বাস্থ্যকর্মকর্তা", ""},
        {"emoji, each a place to break already",
         "🛰️👩‍🚒🛰️👩‍🚒🛰️👩‍🚒🛰️👩‍🚒🛰️👩‍🚒🛰️👩‍🚒🛰️👩‍🚒🛰️👩‍"
         "🚒"
         "🛰️",
         ""},
        {"never beside a non-joiner (Persian)", "گزارش‌های‌پشتیبانی‌منطقه‌ای",
         "<span class='zul-pdf-long'>گزارش‌های‌پشتیبا<wbr>نی‌منطقه‌ای</span>"},
        {"Hebrew letters with their points", "שָׁלוֹםשָׁלוֹםשָׁלוֹםשָׁלוֹםשָׁלוֹם",
         "<span class='zul-pdf-long'>שָׁלוֹםשָׁלוֹםשָׁלוֹםשָׁלוֹם<wbr>שָׁלוֹם</span>"},
    };
    for (const auto& c : cases) {
        // An empty expected string means the breakable form must equal escapeSheetHtml's output,
        // which means no long-run span was added.
        EXPECT_EQ(escapeHtmlBreakable(c.text), c.expected.empty() ? escapeSheetHtml(c.text) : c.expected)
            << c.what;
    }
}

// wordBlocks cuts a text into blocks of at most kMostWordsPerBlock words. It prefers a line feed,
// then a sentence end in the block's second half, then the last blank, and never cuts inside an
// embedding.
TEST(SheetText, ALongTextWrittenWordByWordGoesIntoBlocksOfBoundedWordsWhereALineEnds)
{
    // Builds count copies of word separated by single blanks; a count of 0 gives "".
    const auto words = [](std::size_t count, const std::string& word) {
        std::string text;
        for (std::size_t k = 0; k < count; ++k) {
            text += (k > 0 ? " " : "") + word;
        }
        return text;
    };
    const std::size_t most = kMostWordsPerBlock;
    // A word of Arabic letters is used, so the blocks are tested on right-to-left text.
    const std::string ar = "\u0643\u0644\u0645\u0629";
    const struct
    {
        const char* what;
        std::string text;
        std::vector<std::string> blocks;
    } cases[] = {
        {"as many words as a block holds", words(most, ar), {words(most, ar)}},
        {"one more, in one line: cut at the blank before it", words(most + 1, ar), {words(most, ar), ar}},
        {"two lines: cut at the line feed",
         words(10, ar) + "\n" + words(most, ar),
         {words(10, ar), words(most, ar)}},
        {"after a sentence's end in the block's second half",
         words(most - 50, ar) + ". " + words(100, ar),
         {words(most - 50, ar) + ".", words(100, ar)}},
        {"outside an embedding",
         words(most - 2, ar) + " \u202Bx y z\u202C " + ar,
         {words(most - 2, ar), "\u202Bx y z\u202C " + ar}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wordBlocks(c.text), c.blocks) << c.what;
    }
    // Each block on the sheet is one of these.
    const std::string html = sheetHtml(words(3 * most, ar));
    std::size_t blocks = 0;
    // Searching again from at + 1 steps past the match just found, so each block's opening tag is
    // counted once.
    for (std::size_t at = html.find("<div class='zul-pdf-lines'>"); at != std::string::npos;
         at = html.find("<div class='zul-pdf-lines'>", at + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 3U);
}

} // namespace
} // namespace TealProxy::ReadMode
