// A view waits for the engine's help generation before it forks, within its time limit: a wait that
// runs out ends the view with its error, and the log says that the stylesheet never ran.
#include "templates/customview/ViewProcess.h"

#include "base/lock/FileLock.h"
#include "proxy/help/HelpGeneration.h"
#include "proxy/output/tests/SessionFixture.h"

#include <chrono>
#include <gtest/gtest.h>

namespace TealProxy::Testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ViewProcess : public SessionFixture
{
};

TEST_F(ViewProcess, AWaitForHelpGenerationThatRunsOutIsLoggedAsSuch)
{
    // With help protection the generation does not skip a lock held elsewhere: it waits for it.
    ProxyFunctions::ContextSettings settings = ProxyTest::Settings(folder_);
    settings.helpProtected = true;
    context_ = std::make_unique<ProxyFunctions::ProxyContext>(nullptr, settings);
    const ProxyDocument& document = SetDocument(Opgen(), ReadSample("opgen-valid.txt"));
    const fs::path helpFolder = fs::path(document.GetHelpFilePath(nullptr)).parent_path();
    fs::create_directories(helpFolder);
    Fundus::Util::ExclusiveFileLock other(ProxyFunctions::HelpGenerationLockName(helpFolder.string()));
    ASSERT_TRUE(other.TryLock());
    ProxyFunctions::StartHelpGeneration(Context(), document, "OPGEN"); // its thread waits for the lock

    std::string cause;
    EXPECT_EQ(ErrorCodeOf(
                  [&] {
                      ProxyFunctions::CustomView::MakeViewApart(folder_, 100ms, "view.xsl",
                                                                [] { return std::string("<p/>"); });
                  },
                  &cause),
              50023);
    EXPECT_EQ(cause, "view.xsl");
    other.Unlock();
    ProxyFunctions::WaitForBackgroundHelpGeneration();

    const std::string log = ProxyTest::FileText(ProxyTest::Environment::LogPath());
    EXPECT_NE(
        log.find("custom-mode view 'view.xsl': the stylesheet did not run: help generation still ran at "
                 "its time limit"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("custom-mode view 'view.xsl': the stylesheet was stopped"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(folder_ / "index.htm"));
}

} // namespace
} // namespace TealProxy::Testing
