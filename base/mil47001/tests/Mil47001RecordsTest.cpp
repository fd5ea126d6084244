/*
 * Checks the fixed result table and the record types built on it, using only their public calls.
 * The table tests look rows up through FindMil47001Result and Mil47001ResultText and compare the
 * returned pointers with positions in the array from Mil47001ResultTable, so lookup and storage
 * order are tested together. The result-list test feeds codes through Add and the two special
 * adders and reads back FirstCode and Records. The header tests drive Reset, the validating
 * setters and copy assignment. The last test checks address presence and how Mil47001SetText
 * bounds a text to its char array.
 */
#include "base/mil47001/Mil47001Codes.h"
#include "base/mil47001/Mil47001Header.h"
#include "base/mil47001/Mil47001ResultList.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace Mil47001;

namespace {

TEST(Mil47001CodesTest, TableHoldsEveryCodeOnceInItsOrder)
{
    auto table = Mil47001ResultTable();
    // 142 rows: code 0 plus the 141 codes from 10000 to 10141 without 10006, as the loops below
    // confirm.
    ASSERT_EQ(table.size(), 142u);

    std::set<int> codes;
    for (const auto& row : table) {
        // insert reports false in .second when the code was already seen, so a duplicate row fails
        // here and prints its code.
        EXPECT_TRUE(codes.insert(row.code).second) << row.code;
        ASSERT_NE(row.name, nullptr);
        ASSERT_NE(row.text, nullptr);
    }
    EXPECT_EQ(codes.count(10006), 0u);
    for (int code = 10000; code <= 10141; ++code) {
        // Each code in the range must appear exactly once except 10006, which has no row; with the
        // size check this leaves room for exactly one more row, code 0.
        EXPECT_EQ(codes.count(code), code == 10006 ? 0u : 1u) << code;
    }

    // By code, except that 10118 and 10119 stand before 10115.
    auto indexOf = [&](int code) { return FindMil47001Result(code) - table.data(); };
    // indexOf turns the lookup's row pointer into a position by subtracting the table's first
    // element, so the lookup must return a pointer into the same storage the table exposes; code 0
    // is the first row.
    EXPECT_EQ(indexOf(0), 0);
    // Together these pin the sequence 10114, 10118, 10119, 10115, …, 10117, 10120, so moving the
    // pair leaves no gap after 10117.
    EXPECT_EQ(indexOf(10114) + 1, indexOf(10118));
    EXPECT_EQ(indexOf(10118) + 1, indexOf(10119));
    EXPECT_EQ(indexOf(10119) + 1, indexOf(10115));
    EXPECT_EQ(indexOf(10117) + 1, indexOf(10120));
}

// Each case is checked three ways: the row's name, its text, and the text from Mil47001ResultText,
// which must equal the row's text.
TEST(Mil47001CodesTest, RowsCarryTheirNamesAndTexts)
{
    struct Case
    {
        int code;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {0, "ERROR_UNKNOWN", "Unknown error"},
        {10001, "MIL47001_P_INPUT_TOO_SHORT", "Input too short"},
        {10011, "MIL47001_P_RECEIPT_COMPLIANCE_UNDEFINED", "Missing Receipt/compliance"},
        {10036, "MIL47001_P_BAD_ACKNOWLEDGED_DTG",
         "Invalid date/time of message being acknowledged (Error in DTG, month or year field)"},
        {10115, "MIL47001_P_TOO_MANY_RECIPIENTS_OR_INFO",
         "No more than 16 receipients and information addresses supported by 47001 protocol"},
        {10120, "MIL47001_P_TOO_MANY_CONTROL_RELEASE_MARKINGS",
         "No more than 4 control/release markings supported by 47001 protocol."},
        {10126, "MIL47001_P_NO_KEY_TOKENS", "No key tokens."},
        // Rows without a text of their own show their name.
        {10092, "MIL47001_P_PERISHABILITY_TIME_OUT", "MIL47001_P_PERISHABILITY_TIME_OUT"},
    };
    for (const auto& c : cases) {
        const Mil47001ResultRow* row = FindMil47001Result(c.code);
        ASSERT_NE(row, nullptr) << c.code;
        EXPECT_STREQ(row->name, c.name);
        EXPECT_STREQ(row->text, c.text);
        // The text lookup must agree with the row lookup for every known code, including rows
        // whose text is their name.
        EXPECT_STREQ(Mil47001ResultText(c.code), c.text);
    }
    // A code without a row gives nullptr from the row lookup, while the text lookup still returns
    // a string, the same one code 0 carries.
    EXPECT_EQ(FindMil47001Result(10006), nullptr);
    EXPECT_STREQ(Mil47001ResultText(10006), "Unknown error");
    // The field member is compared as plain numbers for two rows, one at each end of the values
    // checked here.
    EXPECT_EQ(FindMil47001Result(10067)->field, 1);
    EXPECT_EQ(FindMil47001Result(10041)->field, 56);
}

TEST(Mil47001ResultListTest, KeepsTheFirstCodeAndReportsShortInputOnce)
{
    Mil47001ResultList list;
    // Code 0 is not recorded: FirstCode stays 0 and Records stays empty.
    list.Add(0);
    EXPECT_EQ(list.FirstCode(), 0);
    EXPECT_TRUE(list.Records().empty());

    // Two short-input calls, one Add and one out-of-memory call leave only two records, 10001 then
    // 10005, so the short input is reported once.
    list.AddInputTooShort();
    list.AddInputTooShort();
    list.Add(10005);
    list.AddOutOfMemory();
    // FirstCode keeps the first nonzero code, 10001, even though other codes follow.
    EXPECT_EQ(list.FirstCode(), 10001);
    ASSERT_EQ(list.Records().size(), 2u);
    EXPECT_EQ(list.Records()[1].code, 10005);
    // A record added through Add with a bare code carries a null text.
    EXPECT_EQ(list.Records()[1].text, nullptr);

    Mil47001ResultList memory;
    memory.AddOutOfMemory();
    memory.Add(10005);
    // In a fresh list AddOutOfMemory sets the first code to 10000, and the later Add does not
    // replace it.
    EXPECT_EQ(memory.FirstCode(), 10000);
}

TEST(Mil47001HeaderTest, ResetMarksEverythingAbsentButTheOperationIndicator)
{
    Mil47001Header header;
    header.userMessageFormat = 2;
    header.markingCount = 3;
    Mil47001SetText(header.fileName, "F");
    header.keyTokenPresent = true;
    // Fields are set before Reset, so the checks below show that Reset overwrites values, not only
    // that a new header starts this way.
    header.Reset();

    // The operation indicator becomes 0, not the absent marker -1 that the other numbered fields
    // get.
    EXPECT_EQ(header.operationIndicator, 0);
    // Nested numbers inside DTGs, markings and references are covered too, including the last
    // marking slot, index 15.
    for (int value : {header.userMessageFormat, header.messageStandardVersion, header.messageSubtype,
                      header.functionalAreaDesignator, header.messageNumber, header.messageSize,
                      header.messagePrecedenceCode, header.securityClassification, header.receiptCompliance,
                      header.cantcoReasonCode, header.cantproReasonCode, header.originatorDtg.year,
                      header.responseDtg.extension, header.markings[15].marking, header.references[3].index,
                      header.references[0].address.unitReferenceNumber}) {
        EXPECT_EQ(value, -1);
    }
    // Counts and the security parameters go to 0 and the flags to false.
    EXPECT_EQ(header.markingCount, 0);
    EXPECT_EQ(header.referenceCount, 0);
    EXPECT_EQ(header.keyTokenCount, 0);
    EXPECT_EQ(header.securityParametersInformation, 0);
    EXPECT_FALSE(header.keyTokenPresent);
    EXPECT_FALSE(header.messageIdentificationPresent);
    EXPECT_FALSE(header.retransmitIndicator);
    for (const char* text :
         {static_cast<const char*>(header.fileName), static_cast<const char*>(header.replyAmplification),
          static_cast<const char*>(header.keyTokens[16]),
          static_cast<const char*>(header.authenticationDataB),
          static_cast<const char*>(header.references[2].address.unitName)}) {
        // Covers the key token slot at index 16, so that array holds at least 17 texts, and a name
        // nested inside a reference.
        EXPECT_FALSE(Mil47001TextPresent(text));
    }
}

TEST(Mil47001HeaderTest, SettersStoreOnlyValidValues)
{
    using Setter = int (Mil47001Header::*)(int) noexcept;
    struct Case
    {
        const char* name;
        Setter setter;
        // A pointer to the data member lets each case read back the field its setter writes.
        int Mil47001Header::*member;
        int good;
        int bad;
        bool absentAllowed;
        int code;
    };
    const Case cases[] = {
        {"format", &Mil47001Header::SetUserMessageFormat, &Mil47001Header::userMessageFormat, 15, 16, false,
         10049},
        {"version", &Mil47001Header::SetMessageStandardVersion, &Mil47001Header::messageStandardVersion, 15,
         16, true, 10006},
        {"designator", &Mil47001Header::SetFunctionalAreaDesignator,
         &Mil47001Header::functionalAreaDesignator, 15, 16, false, 10050},
        {"number", &Mil47001Header::SetMessageNumber, &Mil47001Header::messageNumber, 127, 128, false, 10055},
        {"size", &Mil47001Header::SetMessageSize, &Mil47001Header::messageSize, (1 << 20) - 1, 1 << 20, true,
         10064},
        {"operation", &Mil47001Header::SetOperationIndicator, &Mil47001Header::operationIndicator, 3, 4, true,
         10065},
        {"precedence", &Mil47001Header::SetMessagePrecedenceCode, &Mil47001Header::messagePrecedenceCode, 7,
         8, true, 10066},
        {"classification", &Mil47001Header::SetSecurityClassification,
         &Mil47001Header::securityClassification, 3, 4, true, 10067},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mil47001Header header;
        // 0 is within range for every setter here; a return of 0 means the value was stored.
        EXPECT_EQ((header.*c.setter)(0), 0);
        EXPECT_EQ((header.*c.setter)(c.good), 0);
        EXPECT_EQ(header.*c.member, c.good);
        // A value one past the maximum, such as 1 << 20 = 1048576 for the size after the largest
        // 20-bit value 1048575, and -2 both return that setter's code and leave the stored value
        // unchanged.
        EXPECT_EQ((header.*c.setter)(c.bad), c.code);
        EXPECT_EQ((header.*c.setter)(-2), c.code);
        EXPECT_EQ(header.*c.member, c.good);
        // -1 is the absent marker: setters with absentAllowed accept it and store -1, the others
        // reject it like any bad value and keep the previous one.
        EXPECT_EQ((header.*c.setter)(-1), c.absentAllowed ? 0 : c.code);
        EXPECT_EQ(header.*c.member, c.absentAllowed ? -1 : c.good);
    }
}

TEST(Mil47001HeaderTest, CopyKeepsListsAndTexts)
{
    Mil47001Header header;
    header.markingCount = 3;
    for (int i = 0; i < 3; ++i) {
        header.markings[i] = Mil47001Marking{100 + i, i + 1};
    }
    header.referenceCount = 2;
    header.references[0].index = 1;
    header.references[0].address.unitReferenceNumber = 77;
    header.references[1].index = 2;
    Mil47001SetText(header.references[1].address.unitName, "UNIT");
    header.references[1].dtg = Mil47001Dtg{1, 2, 3, 4, 5, 2009, -1};
    Mil47001SetText(header.fileName, "report.txt");

    Mil47001Header copy;
    // Assignment into an existing header is tested, not copy construction.
    copy = header;
    EXPECT_EQ(copy.markingCount, 3);
    // Marking{102, 3} is what the loop wrote at i = 2: 100 + 2 and 2 + 1.
    EXPECT_EQ(copy.markings[2], (Mil47001Marking{102, 3}));
    EXPECT_EQ(copy.referenceCount, 2);
    // Reference equality covers index, address and DTG, so both the number-only and the name-only
    // reference must survive the copy.
    EXPECT_EQ(copy.references[0], header.references[0]);
    EXPECT_EQ(copy.references[1], header.references[1]);
    EXPECT_EQ(Mil47001Text(copy.fileName), "report.txt");
    EXPECT_EQ(copy.references[1].index, 2);
}

TEST(Mil47001RecordsTest, AddressPresenceAndBoundedTexts)
{
    Mil47001Address address;
    EXPECT_FALSE(address.IsPresent());
    Mil47001SetText(address.unitName, "");
    // An empty but set name counts as a name, so presence does not depend on the text having
    // characters.
    EXPECT_TRUE(address.HasName());
    EXPECT_TRUE(address.IsPresent());
    address.Reset();
    address.unitReferenceNumber = 0;
    // After Reset a reference number of 0 alone makes the address present, so 0 is a real number
    // and only -1 means absent.
    EXPECT_TRUE(address.IsPresent());

    // A text longer than the field is cut and stays terminated inside the array.
    Mil47001SetText(address.unitName, std::string(100, 'x'));
    // 100 characters are cut to kNameMax and the terminator sits at index kNameMax, so the array
    // holds kNameMax + 1 chars.
    EXPECT_EQ(Mil47001Text(address.unitName).size(), Mil47001Address::kNameMax);
    EXPECT_EQ(address.unitName[Mil47001Address::kNameMax], '\0');

    Mil47001Address a;
    Mil47001Address b;
    Mil47001SetText(a.unitName, "");
    EXPECT_FALSE(a == b); // empty name versus absent name
}

} // namespace
