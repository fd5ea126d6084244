/*
 * Tests identification of message text, XML and binary packets against the shipped catalogue, and
 * extraction of an enveloped message from the text around it. It also tests validation of whole
 * messages, single fields and lone field values. IdentifyMsg fills a SchemaReference next to its
 * list of candidate ids. IdentifyAndValidateMsg identifies, parses and validates in one call, and
 * its code argument reports whether the message was found inside other text. Error records form a
 * list linked through next; the tests compare number, field place, set name, line and columns.
 */
#include "base/message/FormsMetaDataMessage.h"
#include "formsengine/Engine.h"
#include "formsengine/tests/EngineFixture.h"
#include "formsengine/tests/TreeCompare.h"

#include <gtest/gtest.h>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kOpgen{"OPGEN", "APP-11(C) CHANGE01", "OPGEN"};
// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kVmf{"K05.1", "VMF6017C", "K05.1"};

class IdentifyValidateTest : public EngineFixture
{
};

// When nothing matches, IdentifyMsg returns an empty holder; this turns it into an empty list so
// the size checks work either way.
std::vector<MsgId> Ids(const MessageIdListHolder& h)
{
    return h ? h->ids : std::vector<MsgId>{};
}

TEST_F(IdentifyValidateTest, IdentifiesTextXmlAndNothing)
{
    SchemaReference ref;
    auto ids = Ids(IdentifyMsg(RawView(ReadSample("opgen-valid.txt")), ref));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], kOpgen);
    EXPECT_EQ(ref.mtfid, "OPGEN");
    EXPECT_EQ(ref.standard, "APP-11(C)");
    EXPECT_EQ(ref.version, "CHANGE01");

    SchemaReference ref2;
    ids = Ids(IdentifyMsg(RawView(ReadSample("genadmin-enveloped.txt")), ref2));
    // The enveloped sample matches two baselines, in this order, and with two candidates the
    // reference's standard is left empty.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].baseline, "APP-11(C) CHANGE01");
    EXPECT_EQ(ids[1].baseline, "APP-11(D) 1");
    EXPECT_EQ(ref2.standard, "");

    SchemaReference ref3;
    ids = Ids(IdentifyMsg(RawView(ReadSample("k05.1-valid.xml")), ref3));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], kVmf);

    SchemaReference ref4;
    EXPECT_FALSE(IdentifyMsg(RawView("Dear all,\nlunch is at noon.\n"), ref4));
    // A MSGID line whose standard matches no installed baseline is not identified either.
    EXPECT_FALSE(IdentifyMsg(RawView("MSGID/OPGEN/APP-11(Z)/9/CTF 471//"), ref4));
}

TEST_F(IdentifyValidateTest, EnvelopedMessageIsReportedAndExtracted)
{
    std::string text = ReadSample("genadmin-enveloped.txt");
    SchemaReference ref;
    int code = 0;
    auto [id, errors, tree] = IdentifyAndValidateMsg(RawView(text), kCheckAll, ref, code, false);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->baseline, "APP-11(C) CHANGE01");
    // The code reports that the message sits inside other text, and validation adds a record for
    // that outside text.
    EXPECT_EQ(code, kMessageEmbedded);
    bool outside = false;
    for (auto* e = errors.Get(); e; e = e->next) {
        outside = outside || e->errorNumber == kErrOutsideText;
        EXPECT_NE(e->errorNumber, kErrMessageId) << "no-data markers in MSGID 2-3 are accepted";
    }
    EXPECT_TRUE(outside);

    std::string before, body, after;
    // The split ends the message at its final "//": what precedes it goes to before, the message
    // to body, the rest to after.
    ExtractBuffer(text.c_str(), nullptr, before, body, after, text.size(), false);
    EXPECT_EQ(before, "From: ops cell watch officer\nSubject: fuel reporting\n\nForwarded for action:\n\n");
    EXPECT_EQ(body.rfind("MSGID/GENADMIN/", 0), 0u);
    EXPECT_EQ(body.substr(body.size() - 2), "//");
    EXPECT_EQ(after, "\n\n-- end of forwarded text --\n");

    std::string xml = "note before\n" + ReadSample("k05.1-valid.xml") + "trailer\n";
    std::string xb, xbody, xa;
    ExtractBuffer(xml.c_str(), nullptr, xb, xbody, xa, xml.size(), false);
    EXPECT_EQ(xb, "note before\n");
    EXPECT_EQ(xbody.rfind("<?xml", 0), 0u);
    // 13 is the length of "</mtfMessage>", so the XML body ends at its closing tag and the newline
    // after it goes to the trailing part.
    EXPECT_EQ(xbody.substr(xbody.size() - 13), "</mtfMessage>");
    EXPECT_EQ(xa, "\ntrailer\n");

    int code2 = 0;
    auto [id2, errors2, tree2] = IdentifyAndValidateMsg(RawView(body), kCheckAll, ref, code2, false);
    // The extracted body alone has no surrounding text, so the code stays 0.
    EXPECT_EQ(code2, 0);
    EXPECT_TRUE(tree2);
    // "-" widens identification, yet the mandatory standard and version stay empty.
    std::vector<std::pair<int, int>> empty;
    for (auto* e = errors2.Get(); e; e = e->next) {
        EXPECT_EQ(e->errorNumber, kErrMandatoryEmpty);
        EXPECT_STREQ(e->setName, "MSGID");
        empty.emplace_back(e->fieldNumber, e->line);
    }
    EXPECT_EQ(empty, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}}));
}

TEST_F(IdentifyValidateTest, IdentifiesAVmfPacket)
{
    std::string xml = ReadSample("k05.1-valid.xml");
    // Form 'b' gives the binary field data, which the container wraps into a packet for this
    // baseline and type; the test stops unless encoding returns code 0.
    auto [raw, flag] = ReformatMsg(kVmf, RawView(xml), 'b');
    TealProxy::FormsMetaDataMessage container(std::string(raw->View()));
    int code = 0;
    std::string packet = container.EncodeBinaryMessage("VMF6017C", "K05.1", code);
    ASSERT_EQ(code, 0);

    SchemaReference ref;
    auto ids = IdentifyMsg(RawView(packet), ref);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->ids, std::vector<MsgId>{kVmf});
    int code2 = 0;
    // Here the last argument is true, unlike the text cases. Formatting the resulting tree as XML
    // must reproduce the sample exactly.
    auto [id, errors, tree] = IdentifyAndValidateMsg(RawView(packet), kCheckAll, ref, code2, true);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, kVmf);
    EXPECT_FALSE(errors);
    ASSERT_TRUE(tree);
    auto [xml2, i, n] = FormatMsg(kVmf, tree.Get(), 0, false, 'x');
    EXPECT_EQ(std::string(xml2->View()), xml);
}

std::vector<std::pair<int, int>> ErrorsOf(const SharedErrorCodeList& list)
{
    std::vector<std::pair<int, int>> out;
    for (auto* e = list.Get(); e; e = e->next) {
        out.emplace_back(e->errorNumber, e->fieldNumber);
    }
    return out;
}

// The masks 63 and 55 differ only in the bit 8. With 63 the "-" in MSGID field 4 gives a record;
// with 55 it gives none. Text without a MSGID gives number 3 on MSGID at field place 0.
TEST_F(IdentifyValidateTest, ValidationErrorTable)
{
    const std::string head = "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\n";
    struct Case
    {
        std::string text;
        int mask;
        std::vector<std::pair<int, int>> expect; // error number, field place
        const char* set;
    } cases[] = {
        {head + "GEODATUM/XYZ//\n", 63, {{1, 1}}, "GEODATUM"},
        {head + "GEODATUM/wge//\n", 63, {{1, 1}}, "GEODATUM"},
        {head + "UNIT/FFG HALCYON//\nPOSIT/5412N00315W/-/400//\n", 63, {{1, 3}}, "POSIT"},
        {head + "UNIT/FFG HALCYON//\nPOSIT/5412N00315W/321800ZMAR2026//\n", 63, {{11, 2}}, "POSIT"},
        {"MSGID/OPGEN/APP-11(C)/CHANGE01/-//\n", 63, {{2, 4}}, "MSGID"},
        {"MSGID/OPGEN/APP-11(C)/CHANGE01/-//\n", 55, {}, ""},
        {"GEODATUM/WGE//\n", 63, {{3, 0}}, "MSGID"},
        {head + "UNIT/FFG HALCYON//\nPOSIT/POINT KESTREL//\n", 63, {}, ""},
    };
    for (const auto& c : cases) {
        auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(c.text), false, false);
        ASSERT_TRUE(tree) << c.text;
        auto list = ValidateMsg(kOpgen, c.mask, 0, 0, 0, tree.Get(), false, false);
        EXPECT_EQ(ErrorsOf(list), c.expect) << c.text;
        if (list && *c.set) {
            EXPECT_STREQ(list->setName, c.set) << c.text;
        }
        // The ghost number is checked only when the first record has number 3.
        if (list && list->errorNumber == 3) {
            EXPECT_EQ(list->ghostNumber, 3);
        }
    }
}

TEST_F(IdentifyValidateTest, RecordsCarryLineAndColumnsOfTheFormattedText)
{
    std::string text =
        "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nUNIT/FFG HALCYON//\nPOSIT/5412N00315W/-/400//\n";
    auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
    auto list = ValidateMsg(kOpgen, kCheckAll, 0, 0, 0, tree.Get(), false, false);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->line, 3);
    EXPECT_EQ(list->startColumn, 21); // "POSIT/5412N00315W/-/" is 20 characters
    EXPECT_EQ(list->endColumn, 24);   // the column after the value, as in parse errors
}

TEST_F(IdentifyValidateTest, FieldAndComponentValidation)
{
    std::string text = "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nUNIT/FFG HALCYON/XXX//\n";
    auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
    MtfNode* unit = tree->next->GetFirstChild()->GetFirstChild(); // segment -> UNIT -> field 1
    // UNIT field 1 ("FFG HALCYON") gives no record; field 2 ("XXX") gives number 1, and the
    // record's node points back at that field.
    EXPECT_FALSE(ValidateField(kOpgen, unit, true));
    auto bad = ValidateField(kOpgen, unit->next, true);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->errorNumber, 1);
    EXPECT_EQ(bad->node, unit->next);

    FieldId day{"OPGEN", "F016A", "OPGEN", ""};
    // Traced against format F016A: with '-', "32" gives number 11 and "17" gives none. An empty
    // value passes with 'O' and gives number 2 with 'M'.
    auto dayErrors = ValidateElmField(kOpgen, day, 9, 1, "32", '-');
    ASSERT_TRUE(dayErrors);
    EXPECT_EQ(dayErrors->errorNumber, 11);
    EXPECT_FALSE(ValidateElmField(kOpgen, day, 9, 1, "17", '-'));
    EXPECT_FALSE(ValidateElmField(kOpgen, day, 9, 1, "", 'O'));
    auto empty = ValidateElmField(kOpgen, day, 9, 1, "", 'M');
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->errorNumber, 2);
}

} // namespace
