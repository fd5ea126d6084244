// Message exchange through outside programs with the real program: the setup kept in the
// configuration, small shell scripts as the exchange programs, what they are given and what comes
// back, the time limit, and the end of a program with the server or engine that runs it.
#include "tests/e2e/RealEngineSession.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

// One system "Sys" whose operations are the given command lines; each is both import and export.
Json ExchangeSetup(const std::vector<std::pair<std::string, std::string>>& commands)
{
    Json operations = Json::array();
    for (const auto& [name, command] : commands) {
        operations.push_back(
            {{"name", name}, {"parameters", {{{"key", "COMMAND_LINE"}, {"value", command}}}}});
    }
    return {{"systems", {{{"name", "Sys"}, {"import", operations}, {"export", operations}}}}};
}

class MessageExchange : public RealEngineSession
{
protected:
    // A folder with a blank and a quote in its name holds the scripts.
    fs::path Scripts() const { return installation_.Folder() / "mde it's here"; }

    void Configure() override
    {
        fs::create_directories(Scripts());
        Script("export.sh",
               "printf '%s' \"$#\" > \"$D/argc\"; cp \"$1\" \"$D/first\"; cp \"$2\" \"$D/second\"\n"
               "[ \"$1\" != \"$2\" ] && printf 'sent %s' \"$3\" > \"$3\"\n");
        Script("import.sh", "cp \"$D/incoming.txt\" \"$1\"; printf 'taken' > \"$2\"\n");
        Script("fail.sh", "exit 3\n");
        Script("hang.sh", "exec sleep 30\n");
        // Leaves a process of its own behind, then hangs.
        Script("spawn.sh", "sleep 60 & echo $! > \"$D/grandchild\"; exec sleep 60\n");
        Script("big.sh", "head -c 2000000 /dev/zero | tr '\\0' A > \"$1\"\n");
        // Writes a NUL byte into its status file.
        Script("nul-status.sh", "cp \"$D/incoming.txt\" \"$1\"; printf 'ta\\000ken' > \"$2\"\n");
        installation_.SetConfig(ConfigKeys::MDEHome, Scripts().string());
        installation_.SetConfigNumber(ConfigKeys::MDETimeLimit, 1);
        installation_.SetConfigNumber(ConfigKeys::MDEOutputLimit, 1);
    }
    // The process the spawn script left behind.
    pid_t Grandchild() const
    {
        const std::string pid = ReadFile(Scripts() / "grandchild");
        return pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
    }
    void Script(const std::string& name, const std::string& body)
    {
        const fs::path path = Scripts() / name;
        std::ofstream(path) << "#!/bin/sh\nD=$(dirname \"$0\")\n" << body;
        fs::permissions(path, fs::perms::owner_all);
    }
    // The exchange files still lying in the program's temporary folders.
    std::vector<fs::path> LeftOver() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(installation_.Folder() / "tmp")) {
            if (entry.path().filename().string().starts_with("MDE_")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

TEST_F(MessageExchange, SetupRoundTripsWholeAndIsCheckedBeforeAnyChange)
{
    EXPECT_EQ(CallJson("getMDESetup", Json::object()).dump(), R"({"systems":[]})");
    const Json setup = {
        {"systems",
         {{{"name", "Alpha"},
           {"import",
            {{{"name", "both"}, {"parameters", {{{"key", "COMMAND_LINE"}, {"value", "a\r\nb"}}}}},
             {{"name", ""}}}},
           {"export",
            {{{"name", "both"}, {"parameters", {{{"key", "COMMAND_LINE"}, {"value", "a\r\nb"}}}}}}}},
          {{"name", ""}}}}};
    EXPECT_EQ(Call("setMDESetup", setup).body, "{}");
    const Json expected = {
        {"systems",
         {{{"name", "Alpha"},
           {"import", {{{"name", "both"}, {"parameters", {{{"key", "COMMAND_LINE"}, {"value", "a\nb"}}}}}}},
           {"export",
            {{{"name", "both"}, {"parameters", {{{"key", "COMMAND_LINE"}, {"value", "a\nb"}}}}}}}}}}};
    EXPECT_EQ(CallJson("getMDESetup", Json::object()), expected);

    // A missing member or a name that would become a deeper key leaves the setup as it was.
    EXPECT_EQ(ErrorCode("setMDESetup", {{"systems", {{{"name", "B"}, {"import", Json::array()}}}}}), 50006);
    EXPECT_EQ(ErrorCode("setMDESetup", ExchangeSetup({{"a/b", "x"}})), 50006);
    EXPECT_EQ(CallJson("getMDESetup", Json::object()), expected);
    // Not an object: nothing changes; not JSON: refused.
    EXPECT_EQ(Call("setMDESetup", Json::array()).body, "{}");
    EXPECT_EQ(CallText("setMDESetup", "{").status, 472);
    EXPECT_EQ(CallJson("getMDESetup", Json::object()), expected);
    EXPECT_EQ(Call("setMDESetup", {{"systems", Json::array()}}).body, "{}");
    EXPECT_EQ(CallJson("getMDESetup", Json::object()).dump(), R"({"systems":[]})");
}

TEST_F(MessageExchange, ControlCharactersAreRefusedBeforeAnyChange)
{
    const Json kept = ExchangeSetup({{"send", "/bin/true"}});
    ASSERT_EQ(Call("setMDESetup", kept).body, "{}");
    const Json stored = CallJson("getMDESetup", Json::object());
    for (const Json& setup :
         {ExchangeSetup({{"se\x01nd", "/bin/true"}}), ExchangeSetup({{"send", "/bin/\x02true"}}),
          ExchangeSetup({{"line\nbreak", "/bin/true"}}),
          Json({{"systems",
                 {{{"name", "S\x1fys"}, {"import", Json::array()}, {"export", Json::array()}}}}})}) {
        EXPECT_EQ(ErrorCode("setMDESetup", setup), 50006) << setup.dump();
        EXPECT_EQ(CallJson("getMDESetup", Json::object()), stored) << setup.dump();
    }
}

// Two browsers replacing the setup at the same time: the setup stored is one of the two, whole.
TEST_F(MessageExchange, ConcurrentReplacementsNeverMix)
{
    const auto setupOf = [](const std::string& tag) {
        std::vector<std::pair<std::string, std::string>> commands;
        for (int i = 0; i < 6; ++i) {
            commands.emplace_back(tag + std::to_string(i), "/bin/" + tag);
        }
        return ExchangeSetup(commands);
    };
    const Json first = setupOf("a");
    const Json second = setupOf("b");
    const std::string otherSession = NewSession();
    auto other = std::async(std::launch::async, [&] {
        bool ok = true;
        for (int round = 0; round < 8; ++round) {
            ok = CallApi(port_, otherSession, "setMDESetup", second.dump()).body == "{}" && ok;
        }
        return ok;
    });
    for (int round = 0; round < 8; ++round) {
        EXPECT_EQ(Call("setMDESetup", first).body, "{}");
    }
    EXPECT_TRUE(other.get());
    const Json stored = CallJson("getMDESetup", Json::object());
    EXPECT_TRUE(stored == first || stored == second) << stored.dump();
}

TEST_F(MessageExchange, ExportHandsTheMessageToTheProgramAsSingleArguments)
{
    ASSERT_EQ(
        Call("setMDESetup", ExchangeSetup({{"send", "\"$MdeDir/export.sh\" $InBdy $InBdy $Status"}})).body,
        "{}");
    EXPECT_EQ(ErrorCode("executeMDEExport", {{"system", "Sys"}, {"operation", "send"}}), 50021);
    OpenSample("opgen-valid.txt");
    const Json sent = CallJson("executeMDEExport", {{"system", "Sys"}, {"operation", "send"}});
    ASSERT_TRUE(sent.contains("mdeStatus")) << sent.dump();
    EXPECT_TRUE(sent["mdeStatus"].get<std::string>().starts_with("sent /")) << sent.dump();
    EXPECT_EQ(ReadFile(Scripts() / "argc"), "3");
    const std::string first = ReadFile(Scripts() / "first");
    EXPECT_TRUE(first.starts_with("EXER/NORTHERN LANTERN 26/NL26//")) << first;
    EXPECT_EQ(ReadFile(Scripts() / "second"), first);
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(MessageExchange, ImportOpensWhatTheProgramWrote)
{
    std::ofstream(Scripts() / "incoming.txt") << SampleText("opgen-valid.txt");
    ASSERT_EQ(Call("setMDESetup", ExchangeSetup({{"take", "'$MdeDir/import.sh' $OutBdy $Status"},
                                                 {"two", "'$MdeDir/import.sh' $OutBdy $OutXmlBdy"}}))
                  .body,
              "{}");
    const Json taken =
        CallJson("executeMDEImport", {{"system", "Sys"}, {"operation", "take"}, {"bestMatch", true}});
    EXPECT_EQ(taken["mdeStatus"], "taken") << taken.dump();
    EXPECT_FALSE(taken.contains("unableToParseMessage")) << taken.dump();
    EXPECT_EQ(Identifier(), "OPGEN");
    EXPECT_EQ(CallJson("executeMDEImport", {{"system", "Sys"}, {"operation", "two"}, {"bestMatch", true}}),
              Json({{"mdeError", "Only one output parameter allowed in each import operation."}}));
    EXPECT_TRUE(LeftOver().empty());
    EXPECT_EQ(ErrorCode("executeMDEImport", {{"system", "Sys"}, {"operation", "take"}}), 50006);
}

// UTF-16 little-endian of ASCII text, without a mark.
std::string Utf16(const std::string& ascii)
{
    std::string bytes;
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// What a program writes is opened as a file of the same bytes would be, by the same decoding: what
// can be decoded surely opens with every value (and saves and opens again so), what cannot is
// refused naming the problem and its line, and the open document stays as it was.
TEST_F(MessageExchange, ImportedBytesAreDecodedAsAFileIs)
{
    ASSERT_EQ(Call("setMDESetup", ExchangeSetup({{"take", "'$MdeDir/import.sh' $OutBdy $Status"},
                                                 {"unicode", "'$MdeDir/import.sh' $OutUniBdy $Status"},
                                                 {"xml", "'$MdeDir/import.sh' $OutXmlBdy $Status"},
                                                 {"nul status", "'$MdeDir/nul-status.sh' $OutBdy $Status"}}))
                  .body,
              "{}");
    const std::string text = SampleText("opgen-valid.txt");
    const std::size_t line3 = text.find("REF/");
    const std::string crOnly = [&] {
        std::string out = text;
        std::replace(out.begin(), out.end(), '\n', '\r');
        return out;
    }();
    // A CR LF text written again in text mode: each CR CR LF is one line end.
    const std::string crCrLf = [&] {
        std::string out;
        for (const char c : text) {
            out += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
        }
        return out;
    }();
    const struct
    {
        const char* operation;
        std::string bytes;
        const char* refusal; // what the 50008 error names; null when the message opens
    } cases[] = {
        {"take", text.substr(0, line3) + std::string(1, '\0') + text.substr(line3), "line 3: a NUL byte"},
        {"xml", text.substr(0, line3) + std::string(1, '\0') + text.substr(line3), "line 3: a NUL byte"},
        {"take", crOnly, nullptr},
        {"take", text.substr(0, line3) + "\f\n" + text.substr(line3), "line 3: the control character U+000C"},
        {"take", crCrLf, nullptr},
        {"take", "\xFF\xFE" + Utf16(text), nullptr},
        {"take", Utf16(text), nullptr},
        {"take", "\xE2\x80\x8B" + text, nullptr},
        {"take", text.substr(0, line3) + "\xE2\x80\x8B" + text.substr(line3), nullptr},
        {"unicode", "\xFF\xFE" + Utf16(text), nullptr},
        {"unicode", Utf16(crOnly), nullptr},
        {"unicode", Utf16(text) + "A", "the UTF-16 text ends in half a character"},
        {"unicode", Utf16(text.substr(0, line3)) + std::string(2, '\0') + Utf16(text.substr(line3)),
         "line 3: a NUL character"},
        {"nul status", text, "the status file of the command line: line 1: a NUL byte"},
    };
    OpenSample("opgen-valid.txt");
    const std::vector<std::string> values = TreeValues();
    const fs::path saved = installation_.Folder() / "saved.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + ::testing::PrintToString(c.bytes.substr(0, 60)));
        std::ofstream(Scripts() / "incoming.txt", std::ios::binary | std::ios::trunc) << c.bytes;
        OpenSample("sitrep-valid.txt");
        const std::vector<std::string> before = TreeValues();
        const Answer taken =
            Call("executeMDEImport", {{"system", "Sys"}, {"operation", c.operation}, {"bestMatch", true}});
        if (c.refusal != nullptr) {
            ASSERT_EQ(taken.status, 472) << taken.body;
            const Json error = Json::parse(taken.body);
            EXPECT_EQ(error["errorCode"], 50008) << taken.body;
            EXPECT_NE(error.value("cause", "").find(c.refusal), std::string::npos) << taken.body;
            EXPECT_EQ(TreeValues(), before);
            continue;
        }
        ASSERT_EQ(taken.status, 200) << taken.body;
        const Json answer = Json::parse(taken.body);
        EXPECT_EQ(answer["mdeStatus"], "taken") << taken.body;
        EXPECT_FALSE(CallJson("getMessageTree", Json::object()).contains("before"));
        EXPECT_EQ(Identifier(), "OPGEN");
        EXPECT_EQ(TreeValues(), values);
        ASSERT_EQ(
            Call("writeMessageToFile", {{"path", saved.parent_path().string()}, {"file", "saved.txt"}}).body,
            "{}");
        OpenSample("sitrep-valid.txt");
        CallJson("loadMessageFromFile", {{"path", saved.parent_path().string()},
                                         {"file", "saved.txt"},
                                         {"bestMatch", true},
                                         {"importFile", false}});
        EXPECT_EQ(TreeValues(), values);
    }
    EXPECT_TRUE(LeftOver().empty());
}

// A VMF message goes out as its whole packet, header and all, and a packet a program hands back,
// raw or armoured, opens as the message it is, header and all.
TEST_F(MessageExchange, VmfMessagesTravelAsWholePackets)
{
    ASSERT_EQ(
        Call("setMDESetup", ExchangeSetup({{"send", "\"$MdeDir/export.sh\" $InBdy $InMetaDataBdy $Status"},
                                           {"take", "'$MdeDir/import.sh' $OutBdy $Status"}}))
            .body,
        "{}");
    const std::string packet = SampleText("k05.1-addressed.vmf");
    ASSERT_FALSE(OpenUpload("addressed.vmf", packet).contains("unableToParseMessage"));
    const std::string armoured = CallJson("getMessageAsText", {{"format", "text"}})["message"];
    const Json sent = CallJson("executeMDEExport", {{"system", "Sys"}, {"operation", "send"}});
    EXPECT_TRUE(sent.contains("mdeStatus")) << sent.dump();
    EXPECT_EQ(ReadFile(Scripts() / "first"), packet);
    const std::string withMetadata = ReadFile(Scripts() / "second");
    EXPECT_TRUE(withMetadata.starts_with("#TEAL_METADATA\n")) << withMetadata;
    EXPECT_TRUE(withMetadata.ends_with(packet)) << withMetadata;

    for (const std::string& incoming : {packet, armoured, "\n" + armoured + "\n"}) {
        SCOPED_TRACE(incoming);
        std::ofstream(Scripts() / "incoming.txt", std::ios::binary) << incoming;
        OpenSample("opgen-valid.txt");
        const Json taken =
            CallJson("executeMDEImport", {{"system", "Sys"}, {"operation", "take"}, {"bestMatch", true}});
        EXPECT_EQ(taken["mdeStatus"], "taken") << taken.dump();
        EXPECT_FALSE(taken.contains("unableToParseMessage")) << taken.dump();
        EXPECT_FALSE(taken.contains("selectTemplate")) << taken.dump();
        EXPECT_EQ(Identifier(), "K05.1");
        EXPECT_EQ(CallJson("getMessageAsText", {{"format", "text"}})["message"], armoured);
    }
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(MessageExchange, FailingAndHangingProgramsAnswerAnError)
{
    ASSERT_EQ(Call("setMDESetup", ExchangeSetup({{"fail", "$MdeDir/fail.sh"},
                                                 {"hang", "\"$MdeDir/hang.sh\" $Temp"},
                                                 {"none", "/no/such/program"}}))
                  .body,
              "{}");
    OpenSample("opgen-valid.txt");
    const Json failed = Json({{"mdeError", "Error performing command line."}});
    // The MDE folder holds a blank, yet unquoted "$MdeDir/fail.sh" stays one word: it runs and exits 3.
    for (const char* operation : {"fail", "none"}) {
        EXPECT_EQ(CallJson("executeMDEExport", {{"system", "Sys"}, {"operation", operation}}), failed)
            << operation;
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CallJson("executeMDEExport", {{"system", "Sys"}, {"operation", "hang"}}), failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(MessageExchange, WhatAProgramStartedEndsWithItAtTheLimit)
{
    ASSERT_EQ(Call("setMDESetup", ExchangeSetup({{"spawn", "$MdeDir/spawn.sh"}})).body, "{}");
    OpenSample("opgen-valid.txt");
    EXPECT_EQ(CallJson("executeMDEExport", {{"system", "Sys"}, {"operation", "spawn"}}),
              Json({{"mdeError", "Error performing command line."}}));
    const pid_t left = Grandchild();
    ASSERT_GT(left, 0);
    EXPECT_TRUE(Eventually([&] { return !ProcessRuns(left); })) << left;
}

TEST_F(MessageExchange, OutputOverTheLimitIsAnError)
{
    ASSERT_EQ(Call("setMDESetup", ExchangeSetup({{"big", "$MdeDir/big.sh $OutBdy"}})).body, "{}");
    EXPECT_EQ(CallJson("executeMDEImport", {{"system", "Sys"}, {"operation", "big"}, {"bestMatch", true}}),
              Json({{"mdeError", "The output of the command line is larger than 1 MiB."}}));
    EXPECT_TRUE(LeftOver().empty());
}

// An exchange limit that is not below the engine time-out: the front end would give up on the
// engine first and leave the program running.
class LongMessageExchange : public MessageExchange
{
protected:
    void Configure() override
    {
        MessageExchange::Configure();
        installation_.SetConfigNumber(ConfigKeys::MDETimeLimit, 60);
        installation_.SetConfigNumber(ConfigKeys::EngineTimeout, 10);
    }
};

TEST_F(LongMessageExchange, TheLimitIsKeptBelowTheEngineTimeOut)
{
    ASSERT_EQ(Call("setMDESetup", ExchangeSetup({{"spawn", "$MdeDir/spawn.sh"}})).body, "{}");
    OpenSample("opgen-valid.txt");
    EXPECT_EQ(CallJson("executeMDEExport", {{"system", "Sys"}, {"operation", "spawn"}}),
              Json({{"mdeError", "Error performing command line."}}));
    EXPECT_EQ(Identifier(), "OPGEN"); // the session and its document are still there
    const pid_t left = Grandchild();
    ASSERT_GT(left, 0);
    EXPECT_TRUE(Eventually([&] { return !ProcessRuns(left); })) << left;
    EXPECT_NE(installation_.Log().find("MDE time limit of 60 seconds is not below the engine time-out of 10 "
                                       "seconds: 9 seconds are used"),
              std::string::npos)
        << installation_.Log();
}

// An MDE folder whose name looks like placeholders: what "$MdeDir/" inserts is taken as it is.
class PlaceholderNamedMdeFolder : public MessageExchange
{
protected:
    void Configure() override
    {
        const fs::path folder = installation_.Folder() / "mde $Temp $InBdy";
        fs::create_directories(folder);
        std::ofstream(folder / "run.sh") << "#!/bin/sh\nprintf 'ran %s' \"$#\" > \"$1\"\n";
        fs::permissions(folder / "run.sh", fs::perms::owner_all);
        installation_.SetConfig(ConfigKeys::MDEHome, folder.string());
    }
};

TEST_F(PlaceholderNamedMdeFolder, InsertedTextIsNotSearchedAgain)
{
    ASSERT_EQ(Call("setMDESetup", ExchangeSetup({{"run", "$MdeDir/run.sh $Status"}})).body, "{}");
    OpenSample("opgen-valid.txt");
    EXPECT_EQ(CallJson("executeMDEExport", {{"system", "Sys"}, {"operation", "run"}}),
              Json({{"mdeStatus", "ran 1"}}));
}

// How a program under way can lose what runs it.
enum class End
{
    FrontEndKilled,      // SIGKILL
    FrontEndTerminated,  // SIGTERM
    FrontEndInterrupted, // SIGINT, as Ctrl-C in its terminal sends it
    ConsoleExit,         // "exit" on the console
    EngineKilled,        // the session's engine killed from outside, as a crash ends it
};

struct Ending
{
    End end;
    bool server; // a --server run, else a console run
};

// An exchange program that leaves a process of its own running and waits for it, and a time limit
// far beyond the test's patience: only the end of what runs it can end it.
class ExchangeUnderway : public MessageExchange, public ::testing::WithParamInterface<Ending>
{
protected:
    void Configure() override
    {
        MessageExchange::Configure();
        Script("stay.sh", "echo $$ > \"$D/leader\"; sleep 60 & echo $! > \"$D/grandchild\"; wait\n");
        installation_.SetConfigNumber(ConfigKeys::MDETimeLimit, 60);
        installation_.SetConfigFlag(ConfigKeys::BrowsersAdminister, true);
    }
    std::vector<std::string> ProgramWords() override
    {
        return GetParam().server ? ServerRunWords() : MessageExchange::ProgramWords();
    }
    pid_t Leader() const
    {
        const std::string pid = ReadFile(Scripts() / "leader");
        return pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
    }
};

TEST_P(ExchangeUnderway, TheProgramEndsWithWhatRunsIt)
{
    ASSERT_EQ(Call("setMDESetup", ExchangeSetup({{"stay", "$MdeDir/stay.sh"}})).body, "{}");
    OpenSample("opgen-valid.txt");
    auto exchange = std::async(std::launch::async, [this] {
        return Call("executeMDEExport", {{"system", "Sys"}, {"operation", "stay"}});
    });
    ASSERT_TRUE(Eventually([this] { return Leader() > 0 && Grandchild() > 0; }));
    const pid_t started[] = {Leader(), Grandchild()};
    switch (GetParam().end) {
    case End::FrontEndKilled:
        program_->Signal(SIGKILL);
        break;
    case End::FrontEndTerminated:
        program_->Signal(SIGTERM);
        break;
    case End::FrontEndInterrupted:
        program_->Signal(SIGINT);
        break;
    case End::ConsoleExit:
        program_->Send("exit");
        break;
    case End::EngineKilled:
        for (const pid_t engine : EngineChildren(program_->Pid())) {
            ::kill(engine, SIGKILL);
        }
        break;
    }
    const Answer answered = exchange.get();
    EXPECT_NE(answered.status, 200) << answered.body;
    for (const pid_t pid : started) {
        EXPECT_TRUE(Eventually([pid] { return !ProcessRuns(pid); })) << pid;
        if (ProcessRuns(pid)) {
            ::kill(pid, SIGKILL); // not to outlive the test
        }
    }
}

std::string EndingName(const ::testing::TestParamInfo<Ending>& info)
{
    static const char* const names[] = {"FrontEndKilled", "FrontEndTerminated", "FrontEndInterrupted",
                                        "ConsoleExit", "EngineKilled"};
    return std::string(names[static_cast<int>(info.param.end)]) + (info.param.server ? "Server" : "Console");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ExchangeUnderway,
    ::testing::Values(Ending{End::FrontEndKilled, false}, Ending{End::FrontEndTerminated, false},
                      Ending{End::FrontEndInterrupted, false}, Ending{End::ConsoleExit, false},
                      Ending{End::EngineKilled, false}, Ending{End::FrontEndKilled, true},
                      Ending{End::FrontEndTerminated, true}, Ending{End::EngineKilled, true}),
    EndingName);

// A server run: the browser may read the setup but not choose the programs the server runs.
class LimitedMessageExchange : public MessageExchange
{
protected:
    std::vector<std::string> ProgramWords() override { return ServerRunWords(); }
};

TEST_F(LimitedMessageExchange, SetupCannotBeChangedFromTheBrowser)
{
    EXPECT_EQ(ErrorCode("setMDESetup", ExchangeSetup({{"run", "/bin/true"}})), 50014);
    EXPECT_EQ(CallJson("getMDESetup", Json::object()).dump(), R"({"systems":[]})");
}

} // namespace
