// Every format writeMessageToFile offers, for a text message and a VMF message, with the real
// program: a format that is written reopens through loadMessageFromFile as the same message (same
// type, same field values, and for VMF the same header); one that cannot hold the message is
// refused before any file is written.
#include "tests/e2e/RealEngineSession.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

enum class Outcome
{
    Reopens,             // loadMessageFromFile opens it as it is
    ReopensWithTemplate, // it carries no identification: opened with the message's template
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
    {"m.ad3", Json::object(), Outcome::Reopens, Outcome::Reopens},
    {"m.xml", Json::object(), Outcome::Reopens, Outcome::Reopens},
    {"m.bin", Json::object(), Outcome::Refused, Outcome::Reopens},
    {"m.vmf", Json::object(), Outcome::Refused, Outcome::Reopens},
    {"headerless.vmf", {{"binaryWithHeader", false}}, Outcome::Refused, Outcome::ReopensWithTemplate},
    {"text.tlx", {{"format", "text"}}, Outcome::Reopens, Outcome::Reopens},
    {"custom.xml", {{"format", "custommodexml"}}, Outcome::Reopens, Outcome::Reopens},
    // A long version and a template file are not messages: they could not be opened again.
    {"long.tlx", {{"format", "long"}}, Outcome::Refused, Outcome::Refused},
    {"template.tlx", {{"format", "template"}}, Outcome::Refused, Outcome::Refused},
};

class SavedFileFormats : public RealEngineSession
{
protected:
    fs::path Folder()
    {
        fs::path folder = installation_.Folder() / "files";
        fs::create_directories(folder);
        return folder;
    }

    // The message as the program would hand it on: for VMF the armoured packet with its header.
    std::string Exchanged() { return CallJson("getMessageAsText", {{"format", "text"}})["message"]; }

    void CheckEveryFormat(const std::string& sample, const std::string& identifier)
    {
        const bool vmf = sample == "k05.1-valid.txt";
        for (const SavedFormat& format : kFormats) {
            SCOPED_TRACE(sample + " as " + format.file + " " + format.more.dump());
            const Outcome expected = vmf ? format.vmf : format.text;
            OpenSample(sample);
            const std::vector<std::string> values = TreeValues();
            const std::string exchanged = Exchanged();
            Json arguments = {{"path", Folder().string()}, {"file", format.file}};
            arguments.update(format.more);
            const Answer written = Call("writeMessageToFile", arguments);
            if (expected == Outcome::Refused) {
                EXPECT_EQ(written.status, 472) << written.body;
                EXPECT_FALSE(fs::exists(Folder() / format.file));
                continue;
            }
            ASSERT_EQ(written.status, 200) << written.body;
            EXPECT_EQ(written.body, "{}");
            // Another document in between, so nothing of the saved one stays open.
            OpenSample(vmf ? "opgen-valid.txt" : "k05.1-valid.txt");
            Json load = {{"path", Folder().string()},
                         {"file", format.file},
                         {"bestMatch", true},
                         {"importFile", false}};
            if (expected == Outcome::ReopensWithTemplate) {
                load.update(VmfTemplate());
            }
            const Answer back = Call("loadMessageFromFile", load);
            ASSERT_EQ(back.status, 200) << back.body;
            EXPECT_EQ(back.body.find("unableToParseMessage"), std::string::npos) << back.body;
            EXPECT_EQ(Identifier(), identifier);
            EXPECT_EQ(TreeValues(), values);
            if (expected == Outcome::Reopens) {
                // The same text, and for VMF the same header.
                EXPECT_EQ(Exchanged(), exchanged);
            }
        }
    }
};

TEST_F(SavedFileFormats, ATextMessageReopensFromEveryWrittenFormat)
{
    CheckEveryFormat("opgen-valid.txt", "OPGEN");
}

TEST_F(SavedFileFormats, AVmfMessageReopensFromEveryWrittenFormat)
{
    CheckEveryFormat("k05.1-valid.txt", "K05.1");
}

} // namespace
