// Every format writeMessageToFile offers, under lower- and upper-case names, for the shipped
// samples (text messages, and a VMF message in its text and XML forms and as a packet with a full
// 47001 header), with the real program: a format that is written reopens through
// loadMessageFromFile as the same message (same type, same field values, and for VMF the same
// header); one that cannot hold the message is refused before any file is written.
#include "tests/e2e/EditSession.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

enum class Outcome
{
    Reopens,             // loadMessageFromFile opens it as it is
    ReopensWithTemplate, // it carries no identification: opened with the message's template
    ValuesOnly,          // the custom-mode XML view of a VMF message: values, but no 47001 header
    Refused              // an error before anything is written
};

struct SavedFormat
{
    const char* file; // the target; its extension names the format when none is given
    Json more;        // further arguments ("format", "binaryWithHeader")
    Outcome text;     // for a text message
    Outcome vmf;      // for a VMF message
};

const std::vector<SavedFormat> kFormats = {
    {"m.tlx", Json::object(), Outcome::Reopens, Outcome::Reopens},
    {"M.TLX", Json::object(), Outcome::Reopens, Outcome::Reopens},
    {"m.txt", Json::object(), Outcome::Reopens, Outcome::Reopens},
    {"m.ad3", Json::object(), Outcome::Reopens, Outcome::Reopens},
    {"M.Ad3", Json::object(), Outcome::Reopens, Outcome::Reopens},
    // A VMF message's XML carries its 47001 header beside the values its readers see.
    {"m.xml", Json::object(), Outcome::Reopens, Outcome::Reopens},
    {"m.XML", Json::object(), Outcome::Reopens, Outcome::Reopens},
    {"m.bin", Json::object(), Outcome::Refused, Outcome::Reopens},
    {"m.BIN", Json::object(), Outcome::Refused, Outcome::Reopens},
    {"m.vmf", Json::object(), Outcome::Refused, Outcome::Reopens},
    {"m.VMF", Json::object(), Outcome::Refused, Outcome::Reopens},
    {"m.Vmf", Json::object(), Outcome::Refused, Outcome::Reopens},
    {"headerless.vmf", {{"binaryWithHeader", false}}, Outcome::Refused, Outcome::ReopensWithTemplate},
    {"HEADERLESS.BIN", {{"binaryWithHeader", false}}, Outcome::Refused, Outcome::ReopensWithTemplate},
    {"text.tlx", {{"format", "text"}}, Outcome::Reopens, Outcome::Reopens},
    {"binary.tlx", {{"format", "binary"}}, Outcome::Refused, Outcome::Reopens},
    // The custom-mode view is a view of the values, not a save of the packet.
    {"custom.xml", {{"format", "custommodexml"}}, Outcome::Reopens, Outcome::ValuesOnly},
    // A long version and a template file are not messages: they could not be opened again.
    {"long.tlx", {{"format", "long"}}, Outcome::Refused, Outcome::Refused},
    {"template.tlx", {{"format", "template"}}, Outcome::Refused, Outcome::Refused},
};

struct Sample
{
    const char* name;
    const char* identifier;
    bool vmf;
};

class SavedFiles : public EditSession
{
protected:
    Json LoadFile(const std::string& file, const Json& more = Json::object())
    {
        Json load = {{"path", installation_.Files().string()},
                     {"file", file},
                     {"bestMatch", true},
                     {"importFile", false}};
        load.update(more);
        return CallJson("loadMessageFromFile", load);
    }

    // A packet sample is opened as the file it is; the others as text.
    void OpenAny(const std::string& sample)
    {
        if (sample.ends_with(".vmf")) {
            std::ofstream(installation_.Files() / sample, std::ios::binary) << SampleText(sample);
            const Json opened = LoadFile(sample);
            ASSERT_FALSE(opened.contains("unableToParseMessage")) << opened.dump();
        } else {
            OpenSample(sample);
        }
    }

    // The message as the program would hand it on: for VMF the armoured packet with its header.
    std::string Exchanged() { return CallJson("getMessageAsText", {{"format", "text"}})["message"]; }
};

class SavedFileFormats : public SavedFiles, public ::testing::WithParamInterface<Sample>
{
};

TEST_P(SavedFileFormats, ReopensFromEveryWrittenFormatUnderEveryCaseOfItsName)
{
    const Sample& sample = GetParam();
    for (const SavedFormat& format : kFormats) {
        SCOPED_TRACE(std::string(sample.name) + " as " + format.file + " " + format.more.dump());
        const Outcome expected = sample.vmf ? format.vmf : format.text;
        OpenAny(sample.name);
        const std::vector<std::string> values = TreeValues();
        const std::string exchanged = Exchanged();
        Json arguments = {{"path", installation_.Files().string()}, {"file", format.file}};
        arguments.update(format.more);
        const Answer written = Call("writeMessageToFile", arguments);
        if (expected == Outcome::Refused) {
            EXPECT_EQ(written.status, 472) << written.body;
            EXPECT_FALSE(fs::exists(installation_.Files() / format.file));
            continue;
        }
        ASSERT_EQ(written.status, 200) << written.body;
        EXPECT_EQ(written.body, "{}");
        // Another document in between, so nothing of the saved one stays open.
        OpenSample(sample.vmf ? "opgen-valid.txt" : "k05.1-valid.txt");
        const Json back =
            LoadFile(format.file, expected == Outcome::ReopensWithTemplate ? VmfTemplate() : Json::object());
        EXPECT_FALSE(back.contains("unableToParseMessage")) << back.dump();
        EXPECT_FALSE(back.contains("selectTemplate")) << back.dump();
        EXPECT_EQ(Identifier(), sample.identifier);
        EXPECT_EQ(TreeValues(), values);
        if (expected == Outcome::Reopens) {
            // The same text, and for VMF the same header, field by field.
            EXPECT_EQ(Exchanged(), exchanged);
            // Saved again as it was reopened, it is still the same.
            ASSERT_EQ(Call("writeMessageToFile", arguments).body, "{}");
            LoadFile(format.file);
            EXPECT_EQ(Exchanged(), exchanged);
        }
    }
}

// A VMF message saved as XML is the XML its readers see with the 47001 header in one instruction
// after the declaration: a value another program changes in it comes back with that header, and
// the download of a document named as XML carries the header as the save does.
TEST_F(SavedFiles, AVmfMessageInXmlKeepsItsHeaderBesideTheValuesItsReadersSee)
{
    OpenAny("k05.1-addressed.vmf");
    const std::string xml = CallJson("getMessageAsText", {{"format", "xml"}})["message"];
    ASSERT_EQ(Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "m.xml"}}).body,
              "{}");
    const std::string saved = ReadFile(installation_.Files() / "m.xml");
    const std::string declaration = "<?xml version=\"1.0\"?>";
    ASSERT_TRUE(saved.starts_with(declaration + "\n<?teal-47001 ")) << saved;
    const std::size_t end = saved.find("?>", declaration.size()) + 2;
    EXPECT_EQ(declaration + saved.substr(end), xml);

    // The same change made in the editor gives the packet the changed file must open as.
    const Json tree = CallJson("getMessageTree", Json::object());
    Json path = PathWhere(tree["message"], [](const Json& n) { return n.value("setId", "") == "UNITID"; });
    path.push_back((*NodeAt(tree["message"], path))["children"][1]["id"]);
    CallJson("changeFieldValue", {{"path", path}, {"newValue", "BRAVO 7"}});
    const std::vector<std::string> values = TreeValues();
    const std::string changed = Exchanged();
    const std::size_t at = saved.find(">ALPHA 6<");
    ASSERT_NE(at, std::string::npos) << saved;
    std::ofstream(installation_.Files() / "m.xml", std::ios::binary)
        << saved.substr(0, at) << ">BRAVO 7<" << saved.substr(at + 9);
    const Json back = LoadFile("m.xml");
    EXPECT_FALSE(back.contains("selectTemplate")) << back.dump();
    EXPECT_EQ(TreeValues(), values);
    EXPECT_EQ(Exchanged(), changed);

    // Downloaded under the XML name and opened from an upload, the document is the same packet.
    const std::string downloaded = Download();
    EXPECT_TRUE(downloaded.starts_with(declaration + "\n<?teal-47001 ")) << downloaded;
    OpenSample("opgen-valid.txt");
    const Json uploaded = OpenUpload("d.xml", downloaded);
    EXPECT_FALSE(uploaded.contains("selectTemplate")) << uploaded.dump();
    EXPECT_EQ(Exchanged(), changed);
}

// A packet holding byte 0x0D is uploaded under text names: it opens as the same packet, its
// carriage returns kept as the data they are.
TEST_F(SavedFiles, APacketUploadedUnderATextNameKeepsItsCarriageReturns)
{
    OpenAny("k05.1-addressed.vmf");
    const Json tree = CallJson("getMessageTree", Json::object());
    Json path = PathWhere(tree["message"], [](const Json& n) { return n.value("setId", "") == "UNITID"; });
    path.push_back((*NodeAt(tree["message"], path))["children"][1]["id"]);
    // This unit name, packed seven bits a character, makes a byte 0x0D of the packet.
    CallJson("changeFieldValue", {{"path", path}, {"newValue", "ALPHA4H"}});
    ASSERT_EQ(Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "m.vmf"}}).body,
              "{}");
    const std::string packet = ReadFile(installation_.Files() / "m.vmf");
    ASSERT_NE(packet.find('\r'), std::string::npos);
    const std::vector<std::string> values = TreeValues();
    const std::string exchanged = Exchanged();
    const auto opensAsThePacket = [&](const std::string& name, const std::string& text) {
        SCOPED_TRACE(name);
        OpenSample("opgen-valid.txt");
        const Json opened = OpenUpload(name, text);
        EXPECT_FALSE(opened.contains("unableToParseMessage")) << opened.dump();
        EXPECT_FALSE(opened.contains("selectTemplate")) << opened.dump();
        EXPECT_EQ(TreeValues(), values);
        EXPECT_EQ(Exchanged(), exchanged);
    };
    for (const char* name : {"m.txt", "M.AD3", "m.tlx"}) {
        opensAsThePacket(name, packet);
    }

    // Its text form (the armoured packet), uploaded as it was saved or with a browser's CR LF line
    // ends, opens as the same packet too.
    ASSERT_EQ(Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "m.ad3"}}).body,
              "{}");
    const std::string armoured = ReadFile(installation_.Files() / "m.ad3");
    std::string crlf;
    for (const char c : armoured) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    opensAsThePacket("a.ad3", armoured);
    opensAsThePacket("A.TXT", crlf);
}

// A field value holding a control character: one no text holds is refused by the edit, naming the
// character, and the document keeps its value; every save of one a text holds either keeps it (the
// file reopens with the same values) or is refused before anything is written, naming the set and
// field; the download check and the message key handed to another session agree with the save.
TEST_F(SavedFiles, ControlCharactersInValuesAreKeptOrRefusedByName)
{
    const struct
    {
        const char* sample;
        const char* set;
        int field; // its index among the set's children
        const char* value;
        const char* named;  // what the refusal names
        const char* keptBy; // a file that must keep the value; null when the edit refuses it
    } cases[] = {
        // A remark pasted with line breaks is ordinary text.
        {"opgen-valid.txt", "RMKS", 0, "FIRST LINE\nSECOND LINE", "RMKS field 1", "m.tlx"},
        {"opgen-valid.txt", "RMKS", 0, "BELL\x01", "RMKS field 1", nullptr},
        {"opgen-valid.txt", "EXER", 0, "NORTHERN\nLANTERN", "EXER field 1", "m.xml"},
        {"opgen-valid.txt", "EXER", 0, "NORTHERN\x1fLANTERN", "EXER field 1", nullptr},
        {"k05.1-valid.txt", "UNITID", 1, "ALPHA\n6", "UNITID field 2", "m.xml"},
        {"k05.1-valid.txt", "UNITID", 1, "ALPHA\t6", "UNITID field 2", "m.xml"},
        {"k05.1-valid.txt", "UNITID", 1, "ALPHA\x01", "UNITID field 2", nullptr},
    };
    for (const auto& c : cases) {
        const bool vmf = std::string(c.sample).starts_with("k05.1");
        std::vector<std::string> files = {"m.tlx", "m.ad3", "m.xml"};
        if (vmf) {
            files.emplace_back("m.vmf");
        }
        for (const std::string& file : files) {
            SCOPED_TRACE(std::string(c.sample) + " " + c.set + " " + Json(c.value).dump() + " as " + file);
            fs::remove(installation_.Files() / file);
            const auto openAndEdit = [&] {
                const Json tree = Open(c.sample);
                Json path =
                    PathWhere(tree["message"], [&](const Json& n) { return n.value("setId", "") == c.set; });
                path.push_back((*NodeAt(tree["message"], path))["children"][c.field]["id"]);
                return Call("changeFieldValue", {{"path", path}, {"newValue", c.value}});
            };
            const Answer edited = openAndEdit();
            if (c.keptBy == nullptr) {
                ASSERT_EQ(edited.status, 472) << edited.body;
                EXPECT_EQ(Json::parse(edited.body)["errorCode"], 50006) << edited.body;
                EXPECT_NE(edited.body.find("the control character U+00"), std::string::npos) << edited.body;
                const std::vector<std::string> kept = TreeValues();
                EXPECT_EQ(std::find(kept.begin(), kept.end(), c.value), kept.end());
                continue;
            }
            ASSERT_EQ(edited.status, 200) << edited.body;
            const std::vector<std::string> values = TreeValues();
            ASSERT_NE(std::find(values.begin(), values.end(), c.value), values.end());

            const Answer written =
                Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", file}});
            if (c.keptBy == nullptr) {
                EXPECT_EQ(written.status, 472) << "every form refuses it: " << written.body;
            } else if (file == c.keptBy) {
                EXPECT_EQ(written.status, 200) << written.body;
            }
            if (written.status != 200) {
                ASSERT_EQ(written.status, 472) << written.body;
                const Json error = Json::parse(written.body);
                EXPECT_EQ(error["errorCode"], 50018) << written.body;
                EXPECT_NE(error.value("cause", "").find(c.named), std::string::npos) << written.body;
                EXPECT_FALSE(fs::exists(installation_.Files() / file));
            } else {
                const Json back = LoadFile(file);
                EXPECT_FALSE(back.contains("unableToParseMessage")) << back.dump();
                EXPECT_FALSE(back.contains("selectTemplate")) << back.dump();
                EXPECT_EQ(TreeValues(), values);
            }
            if (file != "m.tlx") {
                continue;
            }
            // The document's own name is a text file: its download and its key answer as its save.
            ASSERT_EQ(openAndEdit().status, 200);
            const Json check = CallJson("canDownloadMessage", Json::object());
            EXPECT_EQ(check["canDownloadMessage"], written.status == 200) << check.dump();
            const std::string ownSession = session_;
            if (written.status != 200) {
                EXPECT_NE(check.value("reason", "").find(c.named), std::string::npos) << check.dump();
                const Answer download = Get(port_, "/zul/download?" + session_);
                EXPECT_EQ(download.status, 472) << download.body;
                EXPECT_NE(ErrorCode("getMessageKey", Json::object()), 0);
                continue;
            }
            const std::string key = CallJson("getMessageKey", Json::object())["key"];
            session_ = NewSession();
            const Json stored = CallJson("getMessageByKey", {{"key", key}});
            const Json opened =
                CallJson("loadMessage", {{"message", stored["content"]}, {"bestMatch", true}});
            EXPECT_FALSE(opened.contains("unableToParseMessage")) << opened.dump();
            EXPECT_FALSE(opened.contains("selectTemplate")) << opened.dump();
            EXPECT_EQ(TreeValues(), values);
            session_ = ownSession;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SavedFileFormats,
                         ::testing::Values(Sample{"opgen-valid.txt", "OPGEN", false},
                                           Sample{"sitrep-valid.txt", "SITREP", false},
                                           Sample{"genadmin-d-valid.txt", "GENADMIN", false},
                                           Sample{"optask-comms-table.txt", "OPTASK COMMS", false},
                                           Sample{"optask-ew-groups.txt", "OPTASK EW", false},
                                           Sample{"k05.1-valid.txt", "K05.1", true},
                                           Sample{"k05.1-valid.xml", "K05.1", true},
                                           Sample{"k05.1-addressed.vmf", "K05.1", true}),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
