// Help generation on opening a message: the policy, the skips, the thread choice, the lock.
#include "proxy/help/HelpGeneration.h"

#include "base/lock/FileLock.h"
#include "proxy/output/tests/SessionFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using TealConfig::GetConfigString;
using TealConfig::SetConfigString;

namespace TealProxy::Testing {
namespace {

namespace fs = std::filesystem;
using ProxyFunctions::StartHelpGeneration;

// Fixture holding an empty Opgen document and the path of its own help file, whose parent folder
// is where generation writes.
class HelpGeneration : public SessionFixture
{
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        document_ = &SetDocument(Opgen(), "");
        helpPath_ = document_->GetHelpFilePath(nullptr);
    }
    // Reads the map under its mutex, since generation may fill it from another thread.
    std::size_t MapSize()
    {
        std::lock_guard lock(Context().HelpMap()->mutex);
        return Context().HelpMap()->pages.size();
    }
    void PutInMap()
    {
        std::lock_guard lock(Context().HelpMap()->mutex);
        // One stale entry lets a test tell whether the map was emptied (size 0), left alone (1) or
        // refilled (more than 1).
        Context().HelpMap()->pages["old.html"] = "old";
    }

    ProxyDocument* document_ = nullptr;
    fs::path helpPath_;
};

TEST_F(HelpGeneration, AnyPolicyButNeverGeneratesAndIsRewritten)
{
    // "never" differs in case from "Never" and so generates; each round removes the help folder so
    // the existing-pages skip cannot apply.
    for (const char* policy : {"", "never", "OnMessageCreation"}) {
        SetConfigString(ConfigKeys::HelpGenerate, policy); // "" reads as a missing key
        fs::remove_all(helpPath_.parent_path());
        PutInMap();
        // "1" starts with a digit, so generation finishes before the call returns and the checks
        // need no wait.
        StartHelpGeneration(Context(), *document_, "1");
        EXPECT_TRUE(fs::exists(helpPath_)) << policy;
        EXPECT_GT(MapSize(), 1u) << policy;
        EXPECT_EQ(GetConfigString(ConfigKeys::HelpGenerate, ""), "OnMessageCreation") << policy;
    }
}

TEST_F(HelpGeneration, NeverDoesNothing)
{
    SetConfigString(ConfigKeys::HelpGenerate, "Never");
    PutInMap();
    StartHelpGeneration(Context(), *document_, "1");
    // Not even the folder is created, and the stale entry stays.
    EXPECT_FALSE(fs::exists(helpPath_.parent_path()));
    EXPECT_EQ(MapSize(), 1u);
}

TEST_F(HelpGeneration, ExistingPagesAreKeptButTheMapIsEmptied)
{
    fs::create_directories(helpPath_.parent_path());
    std::ofstream(helpPath_) << "mine";
    PutInMap();
    StartHelpGeneration(Context(), *document_, "1");
    // The existing page keeps its contents, while the stale map entry is still cleared.
    EXPECT_EQ(ProxyTest::FileText(helpPath_), "mine");
    EXPECT_EQ(MapSize(), 0u);
}

TEST_F(HelpGeneration, LetterIdentifierRunsOnItsOwnThread)
{
    StartHelpGeneration(Context(), *document_, "OPGEN");
    // A letter identifier runs on a detached thread; waiting for the counter to reach zero makes
    // the checks below deterministic.
    ProxyFunctions::WaitForBackgroundHelpGeneration();
    EXPECT_TRUE(fs::exists(helpPath_));
    EXPECT_GT(MapSize(), 0u);
}

TEST_F(HelpGeneration, LockHeldElsewhereSkipsTheRun)
{
    const std::string name = ProxyFunctions::HelpGenerationLockName(helpPath_.parent_path().string());
    // The lock name lies beside the help folder, in that folder's parent.
    EXPECT_EQ(fs::path(name).parent_path(), helpPath_.parent_path().parent_path());
    fs::create_directories(helpPath_.parent_path());
    Fundus::Util::ExclusiveFileLock other(name);
    // A second lock object stands for another process holding the generation lock.
    ASSERT_TRUE(other.TryLock());
    EXPECT_TRUE(ProxyFunctions::IsHelpGenerationBusy(false, name));
    // Help protection ignores the lock entirely.
    EXPECT_FALSE(ProxyFunctions::IsHelpGenerationBusy(true, name));
    StartHelpGeneration(Context(), *document_, "1");
    // The busy check skips the run, so no page is written.
    EXPECT_FALSE(fs::exists(helpPath_));
    other.Unlock();
    EXPECT_FALSE(ProxyFunctions::IsHelpGenerationBusy(false, name));
}

TEST_F(HelpGeneration, UnwritableHelpTreeNeverFailsTheCaller)
{
    // A plain file where the help folder's parent should be: nothing can be created below it.
    fs::create_directories(helpPath_.parent_path().parent_path().parent_path());
    // A plain file where a directory must be makes create_directories throw; the caller still
    // returns normally and the failure appears in the log.
    std::ofstream(helpPath_.parent_path().parent_path()) << "file";
    EXPECT_NO_THROW(StartHelpGeneration(Context(), *document_, "1"));
    EXPECT_NE(ProxyTest::FileText(ProxyTest::Environment::LogPath())
                  .find("An exception occurred while generating help: "),
              std::string::npos);
}

// The test environment has no notification text, so the placeholder wraps an empty paragraph.
TEST(HelpPlaceholder, WithoutTextIsAnEmptyParagraph)
{
    EXPECT_EQ(ProxyFunctions::HelpPlaceholderMessage(), "<html><p></p></html>");
}

} // namespace
} // namespace TealProxy::Testing
