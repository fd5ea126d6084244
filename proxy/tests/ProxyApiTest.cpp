// The engine-side API object with a recording front end: options, documents, auto-recover
// deletion and progress reports.
#include "proxy/ProxyApi.h"

#include "proxy/ProgressSpinner.h"
#include "proxy/tests/ProxyTestSupport.h"

#include <vector>

using namespace TealProxy::ProxyFunctions;

namespace {

// A front end that records every text the engine sends it and answers each with answer, so a test
// can read back the exact notifications and make a report be refused.
class RecordingApi : public ProxyApi
{
public:
    explicit RecordingApi(const ContextSettings& settings) : ProxyApi(settings) {}
    bool notify(const std::string& text) override
    {
        sent.push_back(text);
        return answer;
    }
    // Every text passed to notify, in the order sent; tests clear it to look at one call at a
    // time.
    std::vector<std::string> sent;
    // What notify returns; setting it to false makes the next report count as refused.
    bool answer = true;
};

class ProxyApiTest : public ::testing::Test
{
protected:
    ProxyTest::ScratchFolder home_;
    // Members are initialised in declaration order, so home_ exists before the API's settings take
    // its path.
    RecordingApi api_{ProxyTest::Settings(home_.Path())};
};

TEST_F(ProxyApiTest, ProgressStepsBecomeNamedNotifications)
{
    ProxyProgressSpinner spinner(api_.Context());
    // Steps 0 to 6 each map to a named type; 7 and -1 fall outside that range and still send
    // exactly one notification, with an empty type name.
    const std::pair<int, const char*> steps[] = {
        {0, "LoadFile"},   {1, "WriteData"},      {2, "Importing"}, {3, "Unpacking"}, {4, "Analysing"},
        {5, "ExportFile"}, {6, "FinaliseExport"}, {7, ""},          {-1, ""},
    };
    for (const auto& [step, name] : steps) {
        api_.sent.clear();
        EXPECT_TRUE(spinner.Progress(step, "pkg.cpk"));
        // ASSERT ends this test before sent[0] is read when zero texts, or more than one, were
        // sent.
        ASSERT_EQ(api_.sent.size(), 1u);
        EXPECT_EQ(api_.sent[0], std::string(R"({"type":")") + name + R"(","comm":"pkg.cpk"})") << step;
    }
}

TEST_F(ProxyApiTest, NullTextsAreLeftOutAndARefusedReportReachesTheEngine)
{
    ProxyProgressSpinner spinner(api_.Context());
    // A null text leaves the "comm" key out, and Report with a null first argument leaves "type"
    // out, as the expected list below shows.
    EXPECT_TRUE(spinner.Progress(3, nullptr));
    EXPECT_TRUE(spinner.Report(nullptr, "only text"));
    api_.answer = false;
    // With the front end refusing, Progress returns false, so the refusal reaches the caller.
    EXPECT_FALSE(spinner.Progress(2, "x"));
    EXPECT_EQ(api_.sent, (std::vector<std::string>{R"({"type":"Unpacking"})", R"({"comm":"only text"})",
                                                   R"({"type":"Importing","comm":"x"})"}));
}

TEST_F(ProxyApiTest, WithoutAFrontEndReportsCountAsDelivered)
{
    // A context built with a null front end: there is no one to notify, yet Progress returns true.
    ProxyContext context(nullptr, ProxyTest::Settings(home_.Path()));
    ProxyProgressSpinner spinner(context);
    EXPECT_TRUE(spinner.Progress(0, "x"));
}

TEST_F(ProxyApiTest, OptionsAreSessionVariables)
{
    api_.setOption("user", "first");
    // Setting the same name twice keeps only the last value.
    api_.setOption("user", "second");
    api_.clearOption("never set");
    EXPECT_EQ(api_.Context().Variables(), (std::map<std::string, std::string>{{"user", "second"}}));
    api_.clearOption("user");
    EXPECT_TRUE(api_.Context().Variables().empty());
}

// The upload is kept for loadMessageFromFile; the open document keeps its name until it opens.
TEST_F(ProxyApiTest, ASetDocumentIsKeptUntilItOpens)
{
    api_.Context().DocumentFileName() = "open.tlx";
    api_.setDocument("order.tlx", "/tmp/session/tempUpload");
    EXPECT_EQ(api_.Context().DocumentFileName(), "open.tlx");
    EXPECT_EQ(api_.Context().UploadedDocumentName(), "order.tlx");
    EXPECT_EQ(api_.Context().UploadedDocumentPath(), "/tmp/session/tempUpload");
}

TEST_F(ProxyApiTest, DeletingTheAutoRecoverFileRemovesOnlyTheFileWrittenLast)
{
    // Before any file is recorded the answer is "false", with true as its second member.
    EXPECT_EQ(api_.deleteAutoRecoverFile(), (TealProxy::ProxyApiImpl::AutoRecoverResult{"false", true}));
    const auto file = home_.Path() / "order(7).tlx";
    std::ofstream(file) << "x";
    api_.Context().AutoRecoverFilePath() = file.string();
    api_.Context().SetChanged(true);
    // Deleting removes the recorded file, clears the changed flag and empties the path, so a
    // second deletion answers "false" again.
    EXPECT_EQ(api_.deleteAutoRecoverFile(), (TealProxy::ProxyApiImpl::AutoRecoverResult{"true", true}));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(api_.Context().Changed());
    EXPECT_EQ(api_.Context().AutoRecoverFilePath(), "");
    EXPECT_EQ(api_.deleteAutoRecoverFile().first, "false");
}

TEST_F(ProxyApiTest, ASaveWithoutChangeOrDocumentWritesNothing)
{
    // With no document open, saving answers an empty string and writes nothing; the changed flag
    // is cleared even so.
    EXPECT_EQ(api_.saveAutoRecoverFile("7"), (TealProxy::ProxyApiImpl::AutoRecoverResult{"", true}));
    api_.Context().SetChanged(true);
    EXPECT_EQ(api_.saveAutoRecoverFile("7"), (TealProxy::ProxyApiImpl::AutoRecoverResult{"", true}));
    EXPECT_FALSE(api_.Context().Changed());
}

TEST_F(ProxyApiTest, UpdateSchemasAnswersEmpty)
{
    // Both spellings of the name, given an object or empty arguments, answer an empty string.
    EXPECT_EQ(api_.call("updateSchemas", "{}"), "");
    EXPECT_EQ(api_.call("UpdateSchemas", ""), "");
}

} // namespace
