// A small catalogue written for the read-mode tests and loaded by our engine: a message type with
// the identification sets of the header band (security fields, exercise, operation), a datum, a
// repeatable set counted by its used fields, nested and repeated segments and general texts; and a
// message type of the OTHGOLD standard. Trees are built by hand against its set numbers.
#pragma once

#include "proxy/definition/tests/DefinitionTestSupport.h"
#include "tests/support/MtfTreeBuild.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace ReadModeTest {

// Set numbers of RMTEST (entries of RMTEST.msg).
enum RmSet : int
{
    // Each value is an entry's position among the set and segment lines of RMTEST.msg as Write
    // writes them, with gaps where no constant is named. Reordering those lines means renumbering
    // here, and hand-built trees use these numbers.
    kExer = 1,
    kOper = 2,
    kMsgId = 3,
    kGeoDatum = 4,
    kPoint = 5,
    kItem = 6,
    kBlock = 7, // segment
    kRow = 8,
    kInner = 9, // segment nested in kBlock
    kInnerPoint = 10,
    kBlockText = 12,
    kClosingText = 14,
    // Pseudo sets 995 to 998 are declared in RMTEST.msg. RMKS is the only one OTHMSG also
    // declares.
    kUnrecognised = 995,
    kAmpn = 996,
    kNarr = 997,
    kRmks = 998,
    // This value equals kOper; the enum allows this, and which message type a tree is built for
    // decides what it means.
    kOthgoldRemarks = 2, // the RMKS set of OTHMSG
};

// The catalogue is written to disk before the base EngineData is built from it. The whole folder
// is removed when the fixture is destroyed, so each test starts from files it wrote itself.
class CatalogueFixture : public DefinitionTest::EngineData
{
protected:
    // Write must be static because it runs in the base initializer, before any member of this
    // class exists.
    CatalogueFixture() : EngineData(Write()) {}
    ~CatalogueFixture() override { std::filesystem::remove_all(shipped_); }

    // The template name and baseline match the template and baseline lines Write puts into each
    // package.def.
    std::unique_ptr<TealProxy::MsgDefHelper> Rmtest() { return View("RMTEST", "RM-1"); }
    std::unique_ptr<TealProxy::MsgDefHelper> Othgold() { return View("OTHMSG", "OTH-1"); }

private:
    static std::string Write()
    {
        namespace fs = std::filesystem;
        // serial_ grows on every call, so each fixture in the process gets its own folder. For
        // example, the first test writes readmode-catalogue-1 and the second readmode-catalogue-2.
        fs::path root =
            ProxyTest::Environment::Folder() / ("readmode-catalogue-" + std::to_string(++serial_));
        fs::create_directories(root / "RMTEST");
        fs::create_directories(root / "OTHTEST");
        std::ofstream(root / "RMTEST" / "package.def")
            << "package RMTEST\nname \"read-mode tests\" version \"1.0\" comment \"tests\"\nstandard ADATP3\n"
               "baseline \"RM-1\"\nurn \"urn:test:readmode:1\"\nmsgid-standard \"RM\" msgid-version \"1\"\n"
               "nodata \"-\" language en exportable yes\n"
               "template RMTEST file=RMTEST.msg name=\"RMTEST\" description=\"READ MODE TEST\"\n";
        // The same formats text is written into both packages (again for OTHTEST below), so the
        // two catalogues share the same format definitions.
        const char* formats = "format T001 num=0001 name=\"TEXT\" min=1 max=60 chars=ANBS\n"
                              "format T010 num=0010 name=\"CATEGORY\" check=L min=1 max=10 chars=A\n"
                              "  value ALPHA \"FIRST CATEGORY\"\n  value BRAVO \"BRAVO\"\n"
                              "format T013 num=0013 name=\"FREE TEXT\" kind=F min=1 max=0 chars=F\n"
                              "format T022 num=0022 name=\"DATUM\" check=L min=3 max=3 chars=AN\n"
                              "  value WGE \"WGS 84\"\n  value NAD \"NORTH AMERICAN\"\n";
        std::ofstream(root / "RMTEST" / "formats.def") << formats;
        std::string rows;
        // Fills ROW with ten optional COLUMN fields. For example, i = 1 gives key "0001/1" + "0" +
        // "1" = 0001/101, and i = 10 adds no "0", giving 0001/110.
        for (int i = 1; i <= 10; ++i) {
            rows += "  field " + std::to_string(i) + " T001 key=0001/1" + (i < 10 ? "0" : "") +
                    std::to_string(i) + " name=\"COLUMN " + std::to_string(i) + "\" occ=O\n";
        }
        std::ofstream(root / "RMTEST" / "sets.def")
            << "set MSGID long=\"MESSAGE IDENTIFICATION\"\n"
               "  field 1 T001 key=0001/001 name=\"MESSAGE TEXT FORMAT IDENTIFIER\" occ=M\n"
               "  field 2 T001 key=0001/002 name=\"ORIGINATOR\" occ=O\n"
               "  field 3 T001 key=0001/003 name=\"SECURITY POLICY\" occ=O\n"
               "  field 4 T001 key=0001/004 name=\"SECURITY CLASSIFICATION\" occ=O\n"
               "  field 5 T010 key=0010/001 name=\"MESSAGE SECURITY CATEGORY\" occ=O\n"
               "  field 6 T001 key=0001/005 name=\"MESSAGE SERIAL NUMBER\" occ=O\n"
               "set EXER long=\"EXERCISE IDENTIFICATION\"\n"
               "  field 1 T001 key=0001/006 name=\"EXERCISE NICKNAME\" occ=M\n"
               "  field 2 T001 key=0001/007 name=\"EXERCISE IDENTIFIER\" occ=O\n"
               "set OPER long=\"OPERATION IDENTIFICATION\"\n"
               "  field 1 T001 key=0001/008 name=\"OPERATION CODEWORD\" occ=M\n"
               "set GEODATUM long=\"GEODETIC DATUM\"\n  field 1 T022 key=0022/001 name=\"DATUM\" occ=M\n"
               "set POINT long=\"POINT OF ORIGIN.\"\n"
               "  field 1 T001 key=0001/009 name=\"POSITION\" occ=M fname=\"LOCATION OF HQ\"\n"
               "  field 2 T010 key=0010/002 name=\"CATEGORY\" occ=O\n"
               "set ITEM long=\"ITEM LIST\"\n"
               "  field 1 T001 key=0001/010 name=\"ITEM NAME\" occ=M\n"
               "  field 2 T001 key=0001/011 name=\"ITEM COUNT\" occ=O\n"
               "  field 3 T001 key=0001/012 name=\"ITEM OWNER\" occ=O\n"
               "  field 4 T001 key=0001/013 name=\"ITEM PLACE\" occ=O\n"
               "  group 2 max=5\n    field 5 T001 key=0001/014 name=\"ITEM PART\" occ=M\n  endgroup\n"
               "set ROW long=\"ROW\"\n"
            << rows
            << "set GENTEXT long=\"GENERAL TEXT\"\n"
               "  field 1 T001 key=0001/030 name=\"TEXT INDICATOR\" occ=M\n"
               "  field 2 T013 key=0013/001 name=\"FREE TEXT\" occ=M\n";
        // In this file, the order of the set and start lines fixes the numbers in RmSet.
        std::ofstream(root / "RMTEST" / "RMTEST.msg")
            << "message RMTEST long=\"READ MODE TEST\" remarks=1\n"
               "pseudo 995 UNRECOG \"UNRECOGNISED SET\"\npseudo 996 AMPN \"AMPLIFICATION\"\n"
               "pseudo 997 NARR \"NARRATIVE\"\npseudo 998 RMKS \"REMARKS\"\n"
               "set EXER occ=O\nset OPER occ=O\nset MSGID occ=M\nset GEODATUM occ=O\nset POINT occ=O\n"
               "set ITEM occ=O rpt\n"
               "start occ=O rpt long=\"BLOCK\"\n  set ROW occ=M\n"
               "  start occ=O long=\"INNER BLOCK\"\n    set POINT occ=O\n  end\n"
               "  set GENTEXT occ=O\n    fixed 1 \"NOTE\"\nend\n"
               "set GENTEXT occ=O\n  fixed 1 \"CLOSING\"\n";
        // The second package declares the OTHGOLD standard, so a message of a standard other than
        // ADATP3 can be opened.
        std::ofstream(root / "OTHTEST" / "package.def")
            << "package OTHTEST\nname \"other standard\" version \"1.0\" comment \"tests\"\nstandard "
               "OTHGOLD\n"
               "baseline \"OTH-1\"\nurn \"urn:test:othgold:1\"\nmsgid-standard \"OTH\" msgid-version \"1\"\n"
               "nodata \"-\" language en exportable yes\n"
               "template OTHMSG file=OTHMSG.msg name=\"OTHMSG\" description=\"Other gold message\"\n";
        std::ofstream(root / "OTHTEST" / "formats.def") << formats;
        std::ofstream(root / "OTHTEST" / "sets.def")
            << "set MSGID long=\"MESSAGE IDENTIFICATION\"\n"
               "  field 1 T001 key=0001/001 name=\"MESSAGE TEXT FORMAT IDENTIFIER\" occ=M\n"
               "set RMKS long=\"REMARKS\"\n  field 1 T013 key=0013/001 name=\"REMARK TEXT\" occ=M\n";
        // MSGID comes first and RMKS second, which is why kOthgoldRemarks is 2.
        std::ofstream(root / "OTHTEST" / "OTHMSG.msg")
            << "message OTHMSG long=\"OTHER GOLD MESSAGE\" remarks=1\npseudo 998 RMKS \"REMARKS\"\n"
               "set MSGID occ=M\nset RMKS occ=O\n";
        // The root folder's path is what EngineData is built from.
        return root.string();
    }

    // An inline static can be defined in the header itself, and a single counter is shared by
    // every fixture instance in the process.
    static inline int serial_ = 0;
};

} // namespace ReadModeTest
