// Saving the document: a write that fails keeps the recovery copy and the current file; one that
// succeeds replaces the file and then removes the copy.
#include "templates/messagefile/SaveAs.h"

#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/tests/DocumentTestFixture.h"
#include "proxy/tests/ProxyTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace TealProxy::ProxyFunctions {
namespace {

namespace fs = std::filesystem;

// Each test starts on a valid sample document with a recovery copy on disk and a known file name,
// so a save's effect on both can be checked.
class SaveAsTest : public Testing::DocumentFixture
{
protected:
    void SetUp() override
    {
        Testing::DocumentFixture::SetUp();
        context_ = std::make_unique<ProxyContext>(nullptr, ProxyTest::Settings());
        context_->CurrentDocument() = SampleDocument(Opgen(), "opgen-valid.txt");
        recovery_ = folder_ / "recover.tlx";
        // The copy needs content on disk so that fs::exists shows whether a save removed it.
        std::ofstream(recovery_) << "RECOVERY COPY";
        context_->AutoRecoverFilePath() = recovery_.string();
        context_->DocumentFileName() = "before.tlx";
    }
    void TearDown() override
    {
        // The context is released before the base fixture's teardown, while its folder still
        // exists.
        context_.reset();
        Testing::DocumentFixture::TearDown();
    }
    std::string Write(const std::string& path, const std::string& file)
    {
        // WriteMessageToFile takes its arguments as one JSON text, with the folder under "path"
        // and the name under "file". Its result is returned as it is.
        return WriteMessageToFile(*context_, nlohmann::json{{"path", path}, {"file", file}}.dump());
    }

    std::unique_ptr<ProxyContext> context_;
    fs::path recovery_;
};

TEST_F(SaveAsTest, RecoveryCopyGoesOnlyAfterTheFileIsWritten)
{
    // No file can be created inside /proc/self, so the write throws. Neither the recovery copy nor
    // the document's name may change.
    EXPECT_THROW(Write("/proc/self", "x.tlx"), ProxyException);
    EXPECT_TRUE(fs::exists(recovery_));
    EXPECT_EQ(context_->DocumentFileName(), "before.tlx");

    // A successful write returns "{}", removes the recovery copy and takes on the new name and
    // full path.
    EXPECT_EQ(Write(folder_.string(), "after.tlx"), "{}");
    EXPECT_FALSE(fs::exists(recovery_));
    EXPECT_EQ(context_->DocumentFileName(), "after.tlx");
    EXPECT_EQ(context_->DocumentPath(), (folder_ / "after.tlx").string());
    // rfind with position 0 checks only whether the written file begins with "EXER/".
    EXPECT_EQ(ProxyTest::FileText(folder_ / "after.tlx").rfind("EXER/", 0), 0u);
}

} // namespace
} // namespace TealProxy::ProxyFunctions
