// Uploads over HTTP: a large one costs the front end and the engine little memory, the uploaded
// files live no longer than their use or their session, and malformed multipart bodies or lying
// Content-Lengths are answered without hanging.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ClientConnection.h"
#include "tests/e2e/ConsoleFixture.h"
#include "tests/e2e/RealEngineSession.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace E2e {
namespace {

namespace fs = std::filesystem;

// The uploaded files below the program's temporary folders, in name order: those received
// ("upload-...") and those stored for the engine.
std::vector<std::string> UploadedFiles(const Installation& installation)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(installation.TemporaryBase())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("upload-") || name == "tempUpload" || name == "tempImport.cpk") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Part(const std::string& fileName)
{
    return "--b0\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n\r\n";
}

class LargeUpload : public RealEngineSession
{
};

TEST_F(LargeUpload, CostsTheFrontEndAndTheEngineLittleMemory)
{
    // The browser asks for the longest keep-alive period: it sends no polls while its upload
    // arrives, which on a busy machine may take longer than the usual four missed checks.
    ASSERT_EQ(Get(port_, "/zul/ka?" + session_ + "&timer=300000&limit=0").status, 200);
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    ASSERT_EQ(engines.size(), 1u);
    const long frontEndBefore = PeakResidentKiB(program_->Pid());
    const long engineBefore = PeakResidentKiB(engines.front());
    std::string content;
    const std::string line = "LINE OF A LARGE UPLOAD THAT IS NOT A MESSAGE//\r\n";
    while (content.size() < (64U << 20U)) {
        content += line;
    }
    Upload("large.txt", content);
    // Held in memory, the body alone would be 64 MiB, and its content a copy of that.
    EXPECT_LT(PeakResidentKiB(program_->Pid()) - frontEndBefore, 16 * 1024);
    EXPECT_LT(PeakResidentKiB(engines.front()) - engineBefore, 16 * 1024);
    // The front end stored the file as it was sent; the engine tells a text from a packet.
    std::uintmax_t stored = 0;
    for (const auto& entry : fs::recursive_directory_iterator(installation_.TemporaryBase())) {
        if (entry.path().filename() == "tempUpload") {
            stored = entry.file_size();
        }
    }
    EXPECT_EQ(stored, content.size());
}

TEST_F(LargeUpload, APackageUploadIsGoneOnceImported)
{
    Answer uploaded = Http(port_, "POST", "/zul/uploadConfigurationPackage?" + session_,
                           {"Content-Type: multipart/form-data; boundary=b0"},
                           Part("p.cpk") + "not a package\r\n--b0--\r\n");
    EXPECT_EQ(uploaded.status, 200);
    EXPECT_EQ(UploadedFiles(installation_), std::vector<std::string>{"tempImport.cpk"});
    EXPECT_EQ(Call("importConfigPackage", Json::object()).status, 472);
    EXPECT_EQ(UploadedFiles(installation_), std::vector<std::string>{});
}

// A server's browsers may not import packages unless the installation lets them: their uploads
// are not kept either, and the setting is read at each upload.
class ServerPackageUpload : public RealEngineSession
{
protected:
    std::vector<std::string> ProgramWords() override { return ServerRunWords(); }
};

TEST_F(ServerPackageUpload, IsRefusedWhereTheImportWouldBe)
{
    const auto upload = [&] {
        return Http(port_, "POST", "/zul/uploadConfigurationPackage?" + session_,
                    {"Content-Type: multipart/form-data; boundary=b0"},
                    Part("p.cpk") + std::string(256 * 1024, 'p') + "\r\n--b0--\r\n");
    };
    const Answer refused = upload();
    EXPECT_EQ(refused.status, 472) << refused.body;
    EXPECT_NE(refused.body.find(R"("errorCode":50014)"), std::string::npos) << refused.body;
    EXPECT_EQ(UploadedFiles(installation_), std::vector<std::string>{});
    // Refused once its head is read: no body is received only to be thrown away.
    ClientConnection head(port_, "127.0.0.1",
                          "POST /zul/uploadConfigurationPackage?" + session_ +
                              " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                              "boundary=b0\r\nContent-Length: 3000000\r\n\r\n" +
                              Part("p.cpk"));
    EXPECT_EQ(head.StatusWithin(std::chrono::seconds(5)), 472);
    // Only the verb the router dispatches on counts: a message upload whose path names a package
    // upload further on is a message upload.
    const Answer message =
        Http(port_, "POST", "/zul/upload/uploadConfigurationPackage?" + session_,
             {"Content-Type: multipart/form-data; boundary=b0"}, Part("m.tlx") + "text\r\n--b0--\r\n");
    EXPECT_EQ(message.status, 200) << message.body;
    EXPECT_EQ(UploadedFiles(installation_), std::vector<std::string>{"tempUpload"});

    installation_.SetConfigFlag(ConfigKeys::BrowsersAdminister, true);
    EXPECT_EQ(upload().status, 200);
    EXPECT_EQ(UploadedFiles(installation_), (std::vector<std::string>{"tempImport.cpk", "tempUpload"}));
}

class UploadEdges : public ConsoleProgram
{
protected:
    void SetUp() override
    {
        installation_.SetConfig(ConfigKeys::RequestTimeout, 2);
        Start({});
    }
    std::string Post(const BrowserSession& session, const std::string& lengthHeader)
    {
        return "POST /zul/upload?" + session.Query() +
               " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=b0\r\n" +
               lengthHeader + "\r\n\r\n";
    }
};

TEST_F(UploadEdges, MalformedBodiesAndLyingLengthsAreAnsweredWithoutHanging)
{
    const BrowserSession session = CreateSession();
    // The server reads a body in blocks of 64 KiB: here the closing delimiter straddles two.
    const std::string head = Part("split.txt");
    const std::string content(65536 - head.size() - 3, 'x');
    const std::string split = head + content + "\r\n--b0--\r\n";
    const std::string open = head + "no closing delimiter";
    struct Case
    {
        std::string what;
        std::string lengthHeader;
        std::string body;
        bool endSending;
        int status;
    };
    const std::vector<Case> cases{
        {"delimiter split between reads", "Content-Length: " + std::to_string(split.size()), split, false,
         200},
        {"no closing delimiter", "Content-Length: " + std::to_string(open.size()), open, false, 400},
        {"length shorter than the body", "Content-Length: " + std::to_string(split.size() - 4), split, false,
         400},
        {"length longer than the body", "Content-Length: " + std::to_string(split.size() + 100), split, true,
         400},
    };
    for (const Case& c : cases) {
        const Answer answer = RawHttp(port_, Post(session, c.lengthHeader) + c.body, c.endSending);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    }
    EXPECT_EQ(Get(port_, "/zul/download?" + session.Query()).body, content);
    // A client that promises more and then just waits is cut off at the request time.
    EXPECT_EQ(RawHttp(port_, Post(session, "Content-Length: 100000") + head).status, 0);
    EXPECT_EQ(Get(port_, "/zul/download?" + session.Query()).body, content);
}

TEST_F(UploadEdges, AnUploadedDocumentGoesWithItsSession)
{
    const BrowserSession session = CreateSession();
    EXPECT_EQ(Http(port_, "POST", "/zul/upload?" + session.Query(),
                   {"Content-Type: multipart/form-data; boundary=b0"}, Part("m.txt") + "MSG\r\n--b0--\r\n")
                  .status,
              200);
    // Only the stored document is left: the file the body was received into has moved there.
    EXPECT_EQ(UploadedFiles(installation_), std::vector<std::string>{"tempUpload"});
    EXPECT_EQ(Get(port_, "/zul/killSession?" + session.Query()).status, 200);
    EXPECT_TRUE(Eventually([&] { return UploadedFiles(installation_).empty(); }));
}

} // namespace
} // namespace E2e
