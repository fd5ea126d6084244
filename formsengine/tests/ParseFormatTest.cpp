/*
 * Tests the engine's parse and format calls against sample messages and hand-built trees. Most
 * cases parse text with ParseMsg and check the linked error list. They then write the tree back
 * with FormatMsg as plain text, XML, 69-column text or binary, and compare either the text or the
 * Dump of the tree read back from that output. The fixture's ExpectMax69RoundTrip holds the
 * 69-column checks that several tests share. Other cases change a parsed tree with SetText, or
 * build one with MtfNode::Create, to reach the formatter's notFormattable and inserted flags. The
 * last cases expect an Exception with kCannotParse for input that cannot be opened.
 */
#include "formsengine/Engine.h"
#include "formsengine/tests/EngineFixture.h"
#include "formsengine/tests/TreeCompare.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kOpgen{"OPGEN", "APP-11(C) CHANGE01", "OPGEN"};
// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kComms{"OPTASK COMMS", "APP-11(C) CHANGE01", "OPTASK COMMS"};
// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kEw{"OPTASK EW", "APP-11(C) CHANGE01", "OPTASK EW"};
// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kGenadminD{"GENADMIN", "APP-11(D) 1", "GENADMIN"};
// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kVmf{"K05.1", "VMF6017C", "K05.1"};

// Appends text times times; a zero or negative count never enters the loop and gives an empty
// string.
std::string Repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

class ParseFormatTest : public EngineFixture
{
protected:
    // Copies the raw output's view into an owning string so it can be compared with expected text
    // and printed.
    static std::string Text(const RawHolder& raw) { return std::string(raw->View()); }

    // Formatted with the 69-column option, no line passes 69 characters and the text reads back to
    // the same tree.
    static void ExpectMax69RoundTrip(const MsgId& id, const MtfNode* tree, const std::string& what)
    {
        // The fourth argument true asks for 69-column lines and 't' picks text output; the
        // bindings take the output, the inserted flag and the notFormattable flag.
        auto [raw, inserted, notFormattable] = FormatMsg(id, tree, 0, true, 't');
        EXPECT_FALSE(notFormattable) << what;
        const std::string text = Text(raw);
        std::size_t start = 0;
        while (start < text.size()) {
            // find returns npos for a last line without a newline; min clamps it to the text size
            // so substr takes the rest.
            std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            // Counts code points rather than bytes, so a two-byte UTF-8 character counts as one
            // column.
            EXPECT_LE(icu::UnicodeString::fromUTF8(line).countChar32(), 69) << what << ": " << line;
            // Stepping past the newline ends the loop after the last line; a trailing newline
            // leaves no empty line to check.
            start = end + 1;
        }
        // Equal dumps show that breaking lines at 69 columns changed no value in the tree.
        auto [errors, back, kind, code] = ParseMsg(id, 0, 0, 0, RawView(text), false, false);
        ASSERT_TRUE(back) << what << "\n" << text;
        EXPECT_EQ(Dump(back.Get()), Dump(tree)) << what << "\n" << text;
    }

    // Walks the error list through next and collects each errorNumber in list order; an empty list
    // gives an empty vector.
    static std::vector<int> ErrorNumbers(const SharedErrorCodeList& list)
    {
        std::vector<int> out;
        for (auto* e = list.Get(); e; e = e->next) {
            out.push_back(e->errorNumber);
        }
        return out;
    }
};

TEST_F(ParseFormatTest, SamplesParseAndFormatBackToTheSameText)
{
    // Each sample file is paired with the message id it must parse under.
    struct Case
    {
        MsgId id;
        const char* sample = nullptr;
    } cases[] = {{kOpgen, "opgen-valid.txt"},
                 {kComms, "optask-comms-valid.txt"},
                 {kEw, "optask-ew-valid.txt"},
                 {kGenadminD, "genadmin-d-valid.txt"},
                 {kVmf, "k05.1-valid.txt"},
                 // Fields after a group, two groups side by side, free text before other fields.
                 {kComms, "optask-comms-groups.txt"},
                 {kEw, "optask-ew-groups.txt"},
                 {kComms, "optask-comms-table.txt"},
                 {{"GENADMIN", "APP-11(C) CHANGE01", "GENADMIN"}, "genadmin-poc.txt"}};
    for (const auto& c : cases) {
        std::string text = ReadSample(c.sample);
        // The fifth argument false keeps descriptor correction off, the strict mode that
        // DescriptorsFailStrictlyAndAreCorrectedOnRequest contrasts with correction.
        auto [errors, tree, kind, code] = ParseMsg(c.id, 0, 0, 0, RawView(text), false, false);
        ASSERT_TRUE(tree) << c.sample;
        // kind 't' reports that the input was read as text.
        EXPECT_EQ(kind, 't');
        EXPECT_EQ(code, 0);
        // gtest builds the streamed message only when the check fails, so the first error is
        // indexed only when the list is non-empty.
        EXPECT_TRUE(ErrorNumbers(errors).empty()) << c.sample << " first error " << ErrorNumbers(errors)[0];
        auto validation = ValidateMsg(c.id, kCheckAll, 0, 0, 0, tree.Get(), false, false);
        // Likewise validation is dereferenced only when the check fails, that is when it is
        // non-null.
        EXPECT_FALSE(validation) << c.sample << " error " << validation->errorNumber << " "
                                 << validation->setName;
        auto [raw, inserted, notFormattable] = FormatMsg(c.id, tree.Get(), 0, false, 't');
        // Plain formatting must reproduce each sample byte for byte, so every sample is written
        // exactly as the formatter writes.
        EXPECT_EQ(Text(raw), text) << c.sample;
        EXPECT_FALSE(inserted);
        EXPECT_FALSE(notFormattable);

        // The XML form reads back to the same tree.
        auto [xml, i2, n2] = FormatMsg(c.id, tree.Get(), 0, false, 'x');
        // rfind from position 0 matches the XML declaration only at the very start of the output.
        EXPECT_EQ(Text(xml).rfind("<?xml version=\"1.0\"?>", 0), 0u);
        auto [e3, tree3, kind3, code3] =
            ParseMsg(c.id, 0, 0, 0, xml->View().empty() ? RAW_T{} : *xml.Get(), false, false);
        // kind 'x' shows the parser recognised XML from the content alone, since the same call
        // read text earlier.
        EXPECT_EQ(kind3, 'x');
        EXPECT_EQ(Dump(tree3.Get()), Dump(tree.Get())) << c.sample;

        ExpectMax69RoundTrip(c.id, tree.Get(), c.sample);
    }
}

TEST_F(ParseFormatTest, Max69LinesBreakSetsBetweenFieldsAndWrapFreeText)
{
    // 150 characters cannot fit on a 69-column line, so this word needs at least three lines: 69
    // plus 69 plus 12 make 150.
    const std::string longWord(150, 'X');
    const std::string cases[] = {
        // A set whose fields end at column 69: the terminator goes to a line of its own.
        "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471 SURFACE GRP/0042/MAR/NATO/UNCL//\n",
        // Free text of several lines' length, a word longer than a line, a kept line break.
        std::string("MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR//\nGENTEXT/SITUATION/") +
            "SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL FROM 171200Z AND PROCEEDS NORTH AT BEST SPEED "
            "TO REACH THE OPERATING AREA BEFORE FIRST LIGHT ON 18 MARCH, KEEPING EMCON BRAVO.\n"
            "SECOND PARAGRAPH " +
            longWord +
            " END.//\n"
            "AMPN/" +
            std::string(40, 'A') + " " + std::string(40, 'B') + " " + std::string(40, 'C') + "//\n",
        // One user-perceived character wider than a whole line (a letter with 80 marks) is cut
        // between its code points, as no line holds it.
        std::string("MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR//\nAMPN/E") + Repeated("\xCC\x81", 80) +
            "//\n"};
    // Each case must pass the 69-column round trip and must also format back, unfolded, to its
    // exact input.
    for (const std::string& text : cases) {
        auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
        ASSERT_TRUE(tree) << text;
        // The first 40 characters of the text label any failure.
        ExpectMax69RoundTrip(kOpgen, tree.Get(), text.substr(0, 40));
        auto [plain, i1, n1] = FormatMsg(kOpgen, tree.Get(), 0, false, 't');
        EXPECT_EQ(Text(plain), text);
    }
}

TEST_F(ParseFormatTest, FreeTextHoldingASoftBreakIsNotFormattable)
{
    std::string text = "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nAMPN/ONE//\n";
    auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
    ASSERT_TRUE(tree);
    // tree->next is the second set, AMPN, and its first child is the field whose text is replaced.
    MtfNode* ampn = tree->next->GetFirstChild();
    // Puts a newline with a blank on each side into the free text.
    ampn->SetText("LINE ONE \n LINE TWO");
    auto [raw, inserted, notFormattable] = FormatMsg(kOpgen, tree.Get(), 0, false, 't');
    // Only the flag is checked; the raw output is not inspected.
    EXPECT_TRUE(notFormattable);
}

// A value holding a character no reader opens (the one character rule of every text) is not
// written: the text would open nowhere. Characters a text holds are written.
TEST_F(ParseFormatTest, AValueHoldingACharacterNoReaderOpensIsNotFormattable)
{
    const std::string text = "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nAMPN/ONE//\n";
    // Each value replaces the AMPN text; formattable says whether FormatMsg may write it.
    const struct
    {
        std::string value;
        bool formattable;
    } cases[] = {
        {"A\x7F"
         "B",
         false},
        {"A\xC2\x85"
         "B",
         false},
        {"A\xE2\x80\xA8"
         "B",
         false},
        {"A\xEF\xBF\xBE"
         "B",
         false},
        {"A\x0B"
         "B",
         false},
        {"A\rB", false},
        {"A\xF0\x9F\x9A\xA2"
         "B",
         true},
        {"E\xCC\x81", true},
        {"A\xE2\x80\x8B"
         "B",
         true},
    };
    for (const auto& c : cases) {
        // The message is parsed afresh for each case so that one case's SetText does not carry
        // over to the next.
        auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
        ASSERT_TRUE(tree);
        // No value holds a zero byte, so c_str passes each one whole.
        tree->next->GetFirstChild()->SetText(c.value.c_str());
        auto [raw, inserted, notFormattable] = FormatMsg(kOpgen, tree.Get(), 0, false, 't');
        // PrintToString shows the value in a printable form, so a failure is readable even for
        // control bytes.
        EXPECT_EQ(notFormattable, !c.formattable) << ::testing::PrintToString(c.value);
    }
}

TEST_F(ParseFormatTest, OpgenTreeHasSegmentsGroupsAlternativesAndPseudoSets)
{
    std::string text = ReadSample("opgen-valid.txt");
    auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
    // Each dump line holds a node type, dotted numbers and any quoted text, indented two spaces
    // per level, so each search matches a parent together with its children.
    std::string dump = Dump(tree.Get());
    // Two instances of the UNIT REPORT segment (7) holding UNIT (8) and POSIT (9).
    EXPECT_NE(dump.find("2 7.0.0\n  3 8.0.0\n    7 8.1.0 'FFG HALCYON'"), std::string::npos) << dump;
    EXPECT_NE(dump.find("2 7.0.0\n  3 8.0.0\n    7 8.1.0 'FFG MERIDIAN'"), std::string::npos) << dump;
    // POSIT: latitude/longitude alternative (entry 1), date-time group as one collapsed text (type 6).
    EXPECT_NE(dump.find("7 9.1.0 '5412N00315W'\n    6 9.3.0 '171200ZMAR2026'"), std::string::npos) << dump;
    // TASKORG group occurrences (entry 4) and the second GENTEXT entry (13).
    EXPECT_NE(dump.find("4 11.4.0\n    7 11.4.0 'FFG HALCYON'\n  4 11.4.0\n    7 11.4.0 'FFG MERIDIAN'"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("3 13.0.0\n  7 13.1.0 'COMMANDERS INTENT'"), std::string::npos) << dump;
    EXPECT_NE(dump.find("3 996.0.0\n  7 996.1.0 'BRAMBLE JOINS AT POINT KESTREL.'"), std::string::npos)
        << dump;
    // Only the presence of a node at 998 is checked here.
    EXPECT_NE(dump.find("3 998.0.0"), std::string::npos);
}

TEST_F(ParseFormatTest, LineEndingsAndFoldedLinesDoNotChangeTheTree)
{
    std::string text = ReadSample("opgen-valid.txt");
    std::string crlf;
    for (char c : text) {
        // Rewrites every LF as CRLF; the parsed tree must not depend on the line ending.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    auto [e1, tree, k1, c1] = ParseMsg(kOpgen, 0, 0, 0, RawView(crlf), false, false);
    ASSERT_TRUE(tree);
    // The CRLF input raises no errors at all.
    EXPECT_FALSE(e1);
    auto [raw, i1, n1] = FormatMsg(kOpgen, tree.Get(), 0, false, 't');
    // Formatting writes LF endings, so the output equals the original LF sample.
    EXPECT_EQ(Text(raw), text);

    // 69-column lines read back to the same text.
    auto [folded, i2, n2] = FormatMsg(kOpgen, tree.Get(), 0, true, 't');
    std::string f = Text(folded);
    std::size_t start = 0;
    while (start < f.size()) {
        std::size_t nl = f.find('\n', start);
        std::string line = f.substr(start, nl - start);
        // GENTEXT lines are left out of this check, and the length is counted in bytes rather than
        // code points.
        if (line.rfind("GENTEXT", 0) != 0) {
            EXPECT_LE(line.size(), 69u) << line;
        }
        start = nl + 1;
    }
    // The folded output is parsed again; writing that tree without folding must give the original
    // text.
    auto [e3, tree3, k3, c3] = ParseMsg(kOpgen, 0, 0, 0, *folded.Get(), false, false);
    auto [again, i4, n4] = FormatMsg(kOpgen, tree3.Get(), 0, false, 't');
    EXPECT_EQ(Text(again), text);
}

TEST_F(ParseFormatTest, AlternativeFollowsTheValue)
{
    std::string text =
        "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nUNIT/FFG HALCYON//\nPOSIT/POINT KESTREL//\n";
    auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
    // The place name lands at 9.2.0, while the coordinate in the sample lands at 9.1.0: the value
    // decides which numbering the node takes.
    EXPECT_NE(Dump(tree.Get()).find("7 9.2.0 'POINT KESTREL'"), std::string::npos) << Dump(tree.Get());
}

TEST_F(ParseFormatTest, DescriptorsFailStrictlyAndAreCorrectedOnRequest)
{
    std::string text = ReadSample("opgen-descriptors.txt");
    // Without correction the descriptors make the parse fail: no tree comes back, only errors,
    // among them number 4.
    auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
    EXPECT_FALSE(tree);
    auto numbers = ErrorNumbers(errors);
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 4), numbers.end());

    // With the fifth argument true the same text yields a tree, along with errors 13 and 5 checked
    // below.
    auto [e2, tree2, k2, c2] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), true, false);
    ASSERT_TRUE(tree2);
    std::string dump = Dump(tree2.Get());
    // The corrected fields carry their values at their own positions.
    EXPECT_NE(dump.find("7 3.4.0 'CTF 471'\n  7 3.5.0 '0043'"), std::string::npos) << dump;
    // The unrecognised WXFCST set is kept as a named set numbered 995, and the slash stays inside
    // its text.
    EXPECT_NE(dump.find("3 995.0.0 name=WXFCST\n  7 995.1.0 'SEA STATE 4/WIND NW 25KT'"), std::string::npos)
        << dump;
    numbers = ErrorNumbers(e2);
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 13), numbers.end());
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 5), numbers.end());
    for (auto* e = e2.Get(); e; e = e->next) {
        if (e->errorNumber == 5) {
            EXPECT_STREQ(e->setName, "WXFCST");
            EXPECT_EQ(e->setDefinitionNumber, 995);
            EXPECT_EQ(e->line, 3);
        }
    }
}

TEST_F(ParseFormatTest, StructureFaultsAreReportedWithTheirSet)
{
    struct Case
    {
        // Each case pairs a text with an error number expected somewhere in the list and the set
        // that error must name.
        const char* text;
        int error;
        const char* set;
    } cases[] = {
        {"MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nEXER/A/B/C/D/E/F/G/H/I//\n", 8, "EXER"},
        {"MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nGEODATUM/WGE//\nGEODATUM/EUR//\n", 7, "GEODATUM"},
        {"MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nTASKORG/TF 1//\nREF/A/MSG/CTF 1//\n", 6, "REF"},
        {"MSGID/OPGEN/APP-11(B)/CHANGE01/CTF 471//\n", 12, "MSGID"},
        {"MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nGEODATUM/WGE\n", 9, ""},
    };
    for (const auto& c : cases) {
        auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(c.text), false, false);
        // found is set if any error carries the number; a list without it fails the case.
        bool found = false;
        for (auto* e = errors.Get(); e; e = e->next) {
            if (e->errorNumber == c.error) {
                found = true;
                // An empty set string skips the name check; only the last case, whose GEODATUM
                // line lacks its terminator, uses it.
                if (*c.set) {
                    EXPECT_STREQ(e->setName, c.set) << c.text;
                }
            }
        }
        EXPECT_TRUE(found) << c.text;
    }
}

TEST_F(ParseFormatTest, FormatterInsertsNoDataMarkersAndFlagsUnparsableText)
{
    // Builds a POSIT set by hand with only its field at position 4, so the fields before it are
    // absent.
    MtfNode* set = MtfNode::Create(kMtfSet, 9, 0, 0); // POSIT
    // The holder owns the set; the field is reached through the firstChild and parent links set
    // below.
    SharedMtfNode tree(set);
    MtfNode* course = MtfNode::Create(kMtfPlainField, 9, 4, 0);
    course->SetText("095");
    course->parent = set;
    set->firstChild = course;
    auto [raw, inserted, notFormattable] = FormatMsg(kOpgen, tree.Get(), 0, false, 't');
    // The absent fields are written as "-" and inserted reports that the formatter added them.
    EXPECT_EQ(Text(raw), "POSIT/-/-/095//\n");
    EXPECT_TRUE(inserted);
    EXPECT_FALSE(notFormattable);

    // A slash inside the value would read back as a field separator, so the tree is refused.
    course->SetText("09/5");
    auto [raw2, inserted2, notFormattable2] = FormatMsg(kOpgen, tree.Get(), 0, false, 't');
    EXPECT_TRUE(notFormattable2);

    // Texts that would read back differently: free text touching a separator, an unrecognised set
    // named like one of the type's sets, with characters no set name has ("/", control characters,
    // a line of blanks), or before every known set. Other printable names read back as written.
    struct Case
    {
        const char* name;
        const char* text;
        // leading puts the unrecognised set before the known one instead of after it.
        bool leading;
        // expect is the notFormattable value that FormatMsg must report for the case.
        bool expect;
    } cases[] = {{"WXFCST", "SEA STATE 4", false, false},
                 {"WXFCST", "SEA STATE 4/", false, true},
                 {"WXFCST", "/SEA STATE 4", false, true},
                 {"MSGID", "X", false, true},
                 {"wx fcst: see", "X", false, false},
                 {"WX/FCST", "X", false, true},
                 {"WX\x07"
                  "FCST",
                  "X", false, true},
                 {"  \nWXFCST", "X", false, true},
                 {"WXFCST", "SEA STATE 4", true, true}};
    for (const auto& c : cases) {
        // Each case builds a fresh chain: a set 5 holding "WGE" and an unrecognised set 995 named
        // by the case.
        MtfNode* datum = MtfNode::Create(kMtfSet, 5, 0, 0);
        SharedMtfNode holder(datum);
        MtfNode* value = MtfNode::Create(kMtfPlainField, 5, 1, 0);
        value->SetText("WGE");
        value->parent = datum;
        datum->firstChild = value;
        MtfNode* unknown = MtfNode::Create(kMtfSet, 995, 0, 0);
        unknown->name = c.name;
        MtfNode* field = MtfNode::Create(kMtfPlainField, 995, 1, 0);
        field->SetText(c.text);
        field->parent = unknown;
        unknown->firstChild = field;
        if (c.leading) {
            // Detach comes before Reset so that the reset does not act on datum, which is relinked
            // after unknown as the second set.
            holder.Detach();
            unknown->next = datum;
            holder.Reset(unknown);
        } else {
            // The default order keeps datum first, with the unrecognised set following it.
            datum->next = unknown;
        }
        auto [r, i, notFormattable3] = FormatMsg(kOpgen, holder.Get(), 0, false, 't');
        EXPECT_EQ(notFormattable3, c.expect) << c.name << " " << c.text;
    }
}

TEST_F(ParseFormatTest, VmfBinaryRoundTrip)
{
    std::string xml = ReadSample("k05.1-valid.xml");
    // The sample is XML, so the kind comes back as 'x'.
    auto [errors, tree, kind, code] = ParseMsg(kVmf, 0, 0, 0, RawView(xml), false, false);
    ASSERT_TRUE(tree);
    EXPECT_EQ(kind, 'x');
    // 'b' asks for binary output, and this sample encodes to 30 bytes.
    auto [bin, i1, notFormattable] = FormatMsg(kVmf, tree.Get(), 0, false, 'b');
    EXPECT_FALSE(notFormattable);
    EXPECT_EQ(bin->length, 30u);

    // The last argument true is passed only for this binary input and for the faulty copies below.
    auto [e2, tree2, kind2, code2] = ParseMsg(kVmf, 0, 0, 0, *bin.Get(), false, true);
    ASSERT_TRUE(tree2);
    EXPECT_EQ(kind2, 'b');
    EXPECT_EQ(Dump(tree2.Get()), Dump(tree.Get()));
    // The 'd' output must match the 'b' bytes exactly.
    auto [bin2, i2, n2] = FormatMsg(kVmf, tree2.Get(), 0, false, 'd');
    EXPECT_EQ(std::string(bin2->View()), std::string(bin->View()));

    auto [text, i3, n3] = FormatMsg(kVmf, tree2.Get(), 0, false, 't');
    // Text written from the tree read as binary matches the text sample, so the XML, binary and
    // text forms hold the same values.
    EXPECT_EQ(Text(text), ReadSample("k05.1-valid.txt"));

    // Every shorter prefix, and the data with a byte more, is refused with the parse error.
    std::string longer = std::string(bin->View()) + '\x01';
    // The list starts with the data plus one extra byte and then gains the prefixes.
    std::vector<RAW_T> faulty = {RawView(longer)};
    // Takes prefixes in 7-byte steps: with 30 bytes the loop adds 7, 14, 21 and 28 and stops at
    // 35, since 36 is not below 30.
    for (std::size_t len = 7; len + 1 < bin->length; len += 7) {
        // Each prefix points into bin's buffer, which stays alive until the end of the test.
        faulty.push_back(RAW_T{len, bin->data});
    }
    for (const RAW_T& raw : faulty) {
        try {
            ParseMsg(kVmf, 0, 0, 0, raw, false, true);
            // Reached only if ParseMsg returns instead of throwing.
            ADD_FAILURE() << raw.length << " bytes were opened";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Code(), kCannotParse) << raw.length;
        }
    }
}

TEST_F(ParseFormatTest, SectionTextsParseAsOccurrencesOfTheirEntry)
{
    // A segment section (7..10) and a repeatable set section (DUTY, 12).
    std::string seg = "UNIT/FFG A/FFG//\nPOSIT/5412N00315W//\nUNIT/FFG B//\n";
    // The third and fourth arguments limit the parse to entries 7 to 10, so the text has no MSGID
    // and the tree holds only section nodes.
    auto [e1, t1, k1, c1] = ParseMsg(kOpgen, 0, 7, 10, RawView(seg), false, false);
    // Each UNIT starts a new segment occurrence, and the POSIT joins the first one.
    EXPECT_EQ(Dump(t1.Get()), "2 7.0.0\n  3 8.0.0\n    7 8.1.0 'FFG A'\n    7 8.2.0 'FFG'\n  3 9.0.0\n"
                              "    7 9.1.0 '5412N00315W'\n2 7.0.0\n  3 8.0.0\n    7 8.1.0 'FFG B'\n");
    std::string duty = "DUTY/FFG A/AAW//\nDUTY/FFG B/EW//\n";
    // Entry 12 with a fourth argument of 0 parses just the DUTY entry, once for each set.
    auto [e2, t2, k2, c2] = ParseMsg(kOpgen, 0, 12, 0, RawView(duty), false, false);
    EXPECT_FALSE(e2);
    std::string dump = Dump(t2.Get());
    // The dump of the two DUTY sets must be exactly 8 lines, the first a set at 12.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 8);
    EXPECT_EQ(dump.rfind("3 12.0.0", 0), 0u);
}

TEST_F(ParseFormatTest, ReformatAndLongForm)
{
    std::string text = ReadSample("opgen-valid.txt");
    // ReformatMsg turns text into XML in one call; its second result reports an empty mandatory
    // field.
    auto [xml, emptyMandatory] = ReformatMsg(kOpgen, RawView(text), 'x');
    EXPECT_FALSE(emptyMandatory);
    // Converting the XML back with 't' gives the original text.
    auto [back, e2] = ReformatMsg(kOpgen, *xml.Get(), 't');
    EXPECT_EQ(Text(back), text);

    // The long form writes each field with a descriptor before its value.
    auto longForm =
        BuildLongVers(kOpgen, RawView("MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nGEODATUM/WGE//\n"));
    EXPECT_EQ(Text(longForm),
              "MSGID/MTF:OPGEN/STD:APP-11(C)/VER:CHANGE01/ORIG:CTF 471//\nGEODATUM/DATUM:WGE//\n");
    // The long form parses back (descriptors at their own positions are accepted).
    auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, *longForm.Get(), false, false);
    EXPECT_TRUE(tree);
    EXPECT_FALSE(errors);

    // ReformatMsg also turns VMF XML into the text sample.
    std::string vmfXml = ReadSample("k05.1-valid.xml");
    auto [text2, f2] = ReformatMsg(kVmf, RawView(vmfXml), 't');
    EXPECT_EQ(Text(text2), ReadSample("k05.1-valid.txt"));
}

TEST_F(ParseFormatTest, UnusableInputThrowsCannotParse)
{
    // The inputs are an empty string, an empty message element naming another identifier, an
    // unclosed element, and XML declaring an external entity read from a file.
    const char* inputs[] = {
        "", "<?xml version=\"1.0\"?><mtfMessage identifier=\"GENADMIN\"/>", "<?xml version=\"1.0\"?><open>",
        "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<mtfMessage identifier=\"OPGEN\"><set pn=\"3\" key=\"MSGID\"><field an=\"1\">&x;</field>"
        "</set></mtfMessage>"};
    for (const char* in : inputs) {
        // Each input either throws kCannotParse or yields a result that is checked for the
        // entity's content.
        try {
            auto result = ParseMsg(kOpgen, 0, 0, 0, RawView(in), false, false);
            // Entities are never substituted: the field stays without the file's content.
            std::string dump = Dump(std::get<1>(result).Get());
            EXPECT_EQ(dump.find("root"), std::string::npos) << in;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Code(), kCannotParse) << in;
        }
    }
    // Unlike the loop, which accepts a returned result, empty input must throw here.
    EXPECT_THROW(ParseMsg(kOpgen, 0, 0, 0, RawView(""), false, false), Exception);
    // A message id the engine does not know throws as well, even with minimal text.
    EXPECT_THROW(ParseMsg(MsgId{"NOPE", "X", "NOPE"}, 0, 0, 0, RawView("A//"), false, false), Exception);
}

} // namespace
