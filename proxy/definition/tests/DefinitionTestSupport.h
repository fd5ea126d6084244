// Shared pieces of the definition-view tests: the program log since a point, data picker files in
// the test program's configuration, and engine catalogues (the shipped one and a small one made
// for these tests).
#pragma once

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "formsengine/catalogue/DataFolders.h"
#include "proxy/definition/MsgDefHelper.h"
#include "proxy/tests/ProxyTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace DefinitionTest {

// What the program log received after construction.
class LogWatch
{
public:
    // Records how long the log text is at construction; Text() then returns only what was appended
    // after that point, and std::string::substr throws std::out_of_range if the log has since
    // become shorter than that length.
    LogWatch() : start_(ProxyTest::FileText(ProxyTest::Environment::LogPath()).size()) {}
    std::string Text() const { return ProxyTest::FileText(ProxyTest::Environment::LogPath()).substr(start_); }

private:
    // Character offset into the log text where this watch begins; set once in the constructor.
    std::size_t start_;
};

// Replaces the Shared "Editor/DataPickers" subtree with the given <key> elements.
inline void WriteDataPickers(const std::string& keys)
{
    // The pickers file lives in the test environment's shared folder, not in a per-test scratch
    // folder, so pickers written by one test stay until the next call replaces them;
    // EngineData::SetUp resets them to none.
    std::filesystem::path folder = ProxyTest::Environment::Folder() / "shared";
    std::filesystem::create_directories(folder);
    std::filesystem::path temp = folder / "pickers.tmp";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the rename below; the file then appears under its final name already complete. keys becomes
    // the children of DataPickers as given, and an empty string gives an empty subtree.
    std::ofstream(temp)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n<key name=\"DataPickers\">\n"
        << keys << "</key>\n</config>\n";
    std::filesystem::rename(temp, folder / "Shared.Editor.DataPickers.xml");
}

// Builds the text of one DataPicker key for WriteDataPickers. Picker and Format are left out when
// empty, but Fields is always written, even with no fields. For example, PickerEntry("P", "",
// {"A", "B"}) gives a Picker key and a Fields key holding two Field keys, with no Format. Values
// go into the attributes unchanged, so they must already be valid attribute text.
inline std::string PickerEntry(const std::string& picker, const std::string& format,
                               std::initializer_list<std::string> fields)
{
    std::string text = "<key name=\"DataPicker\">\n";
    if (!picker.empty()) {
        text += "<key name=\"Picker\" type=\"string\" value=\"" + picker + "\"/>\n";
    }
    if (!format.empty()) {
        text += "<key name=\"Format\" type=\"string\" value=\"" + format + "\"/>\n";
    }
    text += "<key name=\"Fields\">\n";
    for (const auto& f : fields) {
        text += "<key name=\"Field\" type=\"string\" value=\"" + f + "\"/>\n";
    }
    return text + "</key>\n</key>\n";
}

// Points the engine at a fresh data folder that installs the given catalogue folder.
class EngineData : public ::testing::Test
{
protected:
    // By default the engine installs the catalogue from formsengine/data in the source tree;
    // TestCatalogue passes the folder it generates instead.
    explicit EngineData(std::string shipped = std::string(TEAL_SOURCE_DIR) + "/formsengine/data")
        : shipped_(std::move(shipped))
    {
    }
    // Each test gets a fresh tealData folder (data_) and starts with an empty picker list, so
    // pickers written by an earlier test cannot carry over.
    void SetUp() override
    {
        Forms::Engine::EngineFolders f;
        f.tealData = data_.Path().string();
        f.shipped = shipped_;
        Forms::Engine::SetEngineFolders(f);
        WriteDataPickers("");
    }
    void TearDown() override { Forms::Engine::ClearEngineFolders(); }

    // Looks the template up with identifier as both of the first two arguments. It throws when
    // nothing is found, so a missing template fails the test with its name instead of producing a
    // null entry. The helper gets the address of variables_, so the returned view must not outlive
    // the fixture.
    std::unique_ptr<TealProxy::MsgDefHelper> View(const std::string& identifier, const std::string& baseline,
                                                  bool noDefaults = false)
    {
        TealProxy::TemplateEntryHolder entry =
            TealProxy::FindTemplateEntry(identifier, identifier, baseline, 0);
        if (!entry) {
            throw std::runtime_error("no template " + identifier);
        }
        return std::make_unique<TealProxy::MsgDefHelper>(entry, &variables_, noDefaults);
    }

    TealProxy::VariableMap variables_;
    std::string shipped_;
    ProxyTest::ScratchFolder data_;
};

// A catalogue made for these tests: alternatives, adjacent field groups, defaults, fixed values,
// three general-text sets and nested segments.
class TestCatalogue : public EngineData
{
protected:
    // MakeCatalogue is static and runs while the base is being initialised, so the catalogue files
    // already exist when EngineData stores their folder and SetUp installs it.
    TestCatalogue() : EngineData(MakeCatalogue()) {}
    // Runs after TearDown, so the engine's folders have already been cleared when the generated
    // catalogue is deleted.
    ~TestCatalogue() override { std::filesystem::remove_all(shipped_); }

    std::unique_ptr<TealProxy::MsgDefHelper> View(bool noDefaults = false)
    {
        return EngineData::View("TESTMSG", "TEST-1", noDefaults);
    }

    // A view of a user template of TESTMSG with these customisations.
    std::unique_ptr<TealProxy::MsgDefHelper> UserView(const Forms::Engine::MtfTemplate& settings,
                                                      bool noDefaults = false)
    {
        using namespace Forms::Engine;
        // The order is required: the book entry yields the number, the settings are saved under
        // that number, and only then can FindTemplateEntry find the template as "TESTMSG#"
        // followed by the number.
        int number = CreateBookEntry(MsgId{"TESTMSG", "TEST-1", "TESTMSG"}, "custom", "CUSTOM TEMPLATE");
        SaveMtfTemplate(TemplateId{"TESTMSG", "TEST-1", "TESTMSG", number}, settings, "");
        TealProxy::TemplateEntryHolder entry =
            TealProxy::FindTemplateEntry("TESTMSG#" + std::to_string(number), "TESTMSG", "TEST-1", 0);
        if (!entry) {
            throw std::runtime_error("no user template");
        }
        return std::make_unique<TealProxy::MsgDefHelper>(entry, &variables_, noDefaults);
    }

private:
    static std::string MakeCatalogue()
    {
        // serial_ grows with each call, so every fixture gets its own catalogue-N folder, and one
        // destructor's remove_all cannot touch another fixture's catalogue.
        std::string root =
            (ProxyTest::Environment::Folder() / ("catalogue-" + std::to_string(++serial_))).string();
        std::filesystem::path pkg = std::filesystem::path(root) / "TESTDEF";
        std::filesystem::create_directories(pkg);
        // Each file is written by a temporary stream that closes at the end of its statement, so
        // all five files are complete before root is returned. The package declares two templates:
        // TESTMSG, and 9DIGIT with a description.
        std::ofstream(pkg / "package.def")
            << "package TESTDEF\nname \"definition view tests\" version \"1.0\" comment \"tests\"\n"
               "standard ADATP3\nbaseline \"TEST-1\"\nurn \"urn:test:1\"\n"
               "msgid-standard \"TEST\" msgid-version \"1\"\nnodata \"-\" language en exportable yes\n"
               "template TESTMSG file=TESTMSG.msg name=\"TESTMSG\"\n"
               "template 9DIGIT file=DIGIT.msg name=\"9DIGIT\" description=\"DIGIT FIRST\"\n";
        std::ofstream(pkg / "formats.def")
            << "format T001 num=0001 name=\"IDENTIFIER\" min=1 max=20 chars=ANBS\n"
               "format T005 num=0005 name=\"SERIAL NUMBER\" min=1 max=7 chars=N\n"
               "format T020 num=0020 name=\"SERIAL LETTER\" min=1 max=3 chars=A\n"
               "format T022 num=0022 name=\"DATUM\" check=L min=3 max=3 chars=AN\n"
               "  value WGE \"WGS84\"\n  value W84 \"WGS84 ALT\"\n  value EUR \"EUROPEAN\"\n"
               "format T013 num=0013 name=\"FREE TEXT\" kind=F min=1 max=0 chars=F\n"
               "format T016 num=0016 name=\"DAY AND HOUR\" kind=C min=4 max=4\n"
               "  comp 1 T016A name=\"DAY\" occ=M\n  comp 2 T016B name=\"HOUR\" occ=M\n"
               "format T016A num=0016A name=\"DAY\" check=N min=2 max=2 chars=N\n  range 01 31 \"DAY\"\n"
               "format T016B num=0016B name=\"HOUR\" check=N min=2 max=2 chars=N\n  range 00 23 \"HOUR\"\n";
        // ALTS has three alternatives at field position 1, a position-2 field fixed to LOCK with
        // marker !, and a composite at position 3. GROUPS has a head field followed by two field
        // groups.
        std::ofstream(pkg / "sets.def")
            << "set MSGID long=\"MESSAGE IDENTIFICATION\"\n"
               "  field 1 T001 key=0001/001 name=\"FORMAT\" occ=M desc=MTF fname=\"Message Text Format\"\n"
               "  field 2 T001 key=0002/001 name=\"STANDARD\" occ=M\n"
               "  field 3 T001 key=0003/001 name=\"VERSION\" occ=M\n"
               "  field 4 T001 key=0004/001 name=\"ORIGINATOR\" occ=M default=\"ORIG\"\n"
               "set ALTS long=\"ALTERNATIVES\"\n"
               "  field 1 T005 key=0005/001 name=\"SERIAL NUMBER\" occ=M\n"
               "  field 1 T001 key=0001/002 name=\"NAME\" occ=M\n"
               "  field 1 T020 key=0020/001 name=\"SERIAL LETTER\" occ=M\n"
               "  field 2 T001 key=0001/003 name=\"LOCKED\" occ=O fixed=\"LOCK\" marker=!\n"
               "  field 3 T016 key=0016/001 name=\"DAY AND HOUR\" occ=O\n"
               "set GROUPS long=\"GROUPS\"\n"
               "  field 1 T001 key=0001/004 name=\"HEAD\" occ=M\n"
               "  group 1 max=5\n"
               "    field 2 T001 key=0001/005 name=\"FIRST A\" occ=M\n"
               "    field 3 T001 key=0001/006 name=\"FIRST B\" occ=O\n"
               "  endgroup\n"
               "  group 2 max=5\n"
               "    field 4 T001 key=0001/007 name=\"SECOND\" occ=M\n"
               "  endgroup\n"
               "set GEODATUM long=\"GEODETIC DATUM\"\n"
               "  field 1 T022 key=0022/001 name=\"DATUM\" occ=M\n"
               "set GENTEXT long=\"GENERAL TEXT\"\n"
               "  field 1 T001 key=0001/008 name=\"TEXT INDICATOR\" occ=M\n"
               "  field 2 T013 key=0013/001 name=\"FREE TEXT\" occ=M\n"
               "set UNIT long=\"UNIT\"\n"
               "  field 1 T001 key=0001/009 name=\"UNIT\" occ=M\n";
        // The tests number this message's entries in order, with segment start and end lines
        // counted: MSGID 1, ALTS 2, GROUPS 3, GEODATUM 4, GENTEXT 5, segment 6, UNIT 7, segment 8,
        // nested GEODATUM 9, and the two later GENTEXT entries 11 and 13. Each GENTEXT fixes its
        // first field to a different indicator. Pseudo set 997 is not declared.
        std::ofstream(pkg / "TESTMSG.msg")
            << "message TESTMSG long=\"TEST MESSAGE\" remarks=1\n"
               "pseudo 995 UNRECOG \"UNRECOGNISED SET\"\npseudo 996 AMPN \"AMPLIFICATION\"\n"
               "set MSGID occ=M\n  fixed 1 \"TESTMSG\" marker=!\n  fixed 2 \"TEST\" marker=!\n  fixed 3 "
               "\"1\"\n"
               "set ALTS occ=M rpt\n"
               "set GROUPS occ=O\n"
               "set GEODATUM occ=O\n"
               "set GENTEXT occ=O\n  fixed 1 \"FIRST INDICATOR\"\n"
               "start occ=O rpt long=\"UNIT BLOCK\"\n"
               "  set UNIT occ=M\n"
               "  start occ=O\n    set GEODATUM occ=O\n  end\n"
               "  set GENTEXT occ=O\n    fixed 1 \"SECOND INDICATOR\"\n"
               "end\n"
               "set GENTEXT occ=O\n  fixed 1 \"THIRD INDICATOR\"\n";
        std::ofstream(pkg / "DIGIT.msg") << "message 9DIGIT long=\"DIGIT FIRST\"\n"
                                            "set MSGID occ=M\n  fixed 1 \"9DIGIT\"\n";
        return root;
    }

    // Shared by every TestCatalogue in the process; only MakeCatalogue changes it.
    static inline int serial_ = 0;
};

} // namespace DefinitionTest
