// Auto-recover saves: names per session, one write per change, confinement to the folder, retry.
#include "proxy/autorecover/AutoRecoverFile.h"

#include "proxy/output/tests/SessionFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using TealConfig::SetConfigString;

namespace TealProxy::Testing {
namespace {

namespace fs = std::filesystem;
using ProxyFunctions::SaveAutoRecoverFile;
using ProxyFunctions::UniqueFilePath;

// Folder() reads the folder from the context, so it follows whatever configuration the context was
// built with.
class AutoRecover : public SessionFixture
{
protected:
    fs::path Folder() { return context_->AutoRecoverFolder(); }
};

TEST(UniqueFilePathTest, NamesStayInTheFolderAndCountUp)
{
    ProxyTest::ScratchFolder scratch;
    const std::string folder = scratch.Path().string();
    // No file exists yet, so the untagged-counter name is used; each file written below pushes the
    // next call one counter further.
    EXPECT_EQ(UniqueFilePath(folder, "order.tlx", ".tlx", "7"), folder + "/order(7).tlx");
    std::ofstream(scratch.Path() / "order(7).tlx") << "x";
    EXPECT_EQ(UniqueFilePath(folder, "order.tlx", ".tlx", "7"), folder + "/order(7)(1).tlx");
    std::ofstream(scratch.Path() / "order(7)(1).tlx") << "x";
    EXPECT_EQ(UniqueFilePath(folder, "order.tlx", ".tlx", "7"), folder + "/order(7)(2).tlx");
    // The extension comes from the argument, not from the name, which here has none.
    EXPECT_EQ(UniqueFilePath(folder, "order", ".xml", "7"), folder + "/order(7).xml");

    // Every one of these reduces to its last component "x.tlx", so the result lies directly in the
    // folder.
    for (const char* hostile : {"../../x.tlx", "/etc/x.tlx", "sub/../../x.tlx"}) {
        EXPECT_EQ(UniqueFilePath(folder, hostile, ".tlx", "3"), folder + "/x(3).tlx") << hostile;
    }
    // Each of these has an empty, "." or ".." last component, so it stands for "default.tlx".
    for (const char* odd : {"", ".", "..", "a/.."}) {
        EXPECT_EQ(UniqueFilePath(folder, odd, ".tlx", "3"), folder + "/default(3).tlx") << odd;
    }
}

TEST_F(AutoRecover, SavesOncePerChange)
{
    SetDocument(Opgen(), "NOT PARSED\n");
    EXPECT_EQ(SaveAutoRecoverFile(Context(), "12").first, ""); // nothing changed yet
    // The folder must not exist yet because the unchanged save returns before it tries to make the
    // folder.
    EXPECT_FALSE(fs::exists(Folder())) << "made before the first save";
    Context().SetChanged(true);
    const auto [path, ok] = SaveAutoRecoverFile(Context(), "12");
    EXPECT_TRUE(ok);
    // The fixture sets no document file name, so the stem "default" is tagged with the session
    // "12".
    EXPECT_EQ(path, (Folder() / "default(12).tlx").string());
    EXPECT_EQ(ProxyTest::FileText(path), "NOT PARSED\n");
    EXPECT_FALSE(Context().Changed());
    // The first save cleared the flag, so a second save without a change writes nothing.
    EXPECT_EQ(SaveAutoRecoverFile(Context(), "12").first, "");
}

TEST_F(AutoRecover, ParsedDocumentSavesAsXmlAndMovesBetweenExtensions)
{
    fs::create_directories(Folder());
    // A file left behind takes the plain name, so this session's save has to count up to "(1)".
    std::ofstream(Folder() / "default(12).tlx") << "from an earlier run";
    ProxyDocument& document = SetDocument(Opgen(), ReadSample("opgen-valid.txt"));
    Context().SetChanged(true);
    const std::string first = SaveAutoRecoverFile(Context(), "12").first;
    EXPECT_EQ(first, (Folder() / "default(12)(1).tlx").string());
    // The save parsed the document and kept the tree: the next save writes XML in place of it.
    ASSERT_NE(document.Root(), nullptr);
    Context().SetChanged(true);
    // The stored path is reused with its extension replaced, and the old ".tlx" copy is removed.
    const std::string second = SaveAutoRecoverFile(Context(), "12").first;
    EXPECT_EQ(second, (Folder() / "default(12)(1).xml").string());
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(ProxyTest::FileText(second).rfind("<?xml", 0), 0u);
    // The file left by the earlier run is not this session's stored path and must stay untouched.
    EXPECT_EQ(ProxyTest::FileText(Folder() / "default(12).tlx"), "from an earlier run");
}

TEST_F(AutoRecover, HostileDocumentNameStaysInTheFolder)
{
    SetDocument(Opgen(), "TEXT\n");
    // A name that climbs out of the folder must still give a file inside it, and nothing two
    // levels up.
    Context().DocumentFileName() = "../../escape.tlx";
    Context().SetChanged(true);
    const std::string path = SaveAutoRecoverFile(Context(), "5").first;
    EXPECT_EQ(path, (Folder() / "escape(5).tlx").string());
    EXPECT_FALSE(fs::exists(Folder().parent_path().parent_path() / "escape(5).tlx"));
    // The context's delete answers the text "true" once it has removed the stored file.
    EXPECT_EQ(Context().DeleteAutoRecoverFile(), "true");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(AutoRecover, DocumentInTheFolderKeepsItsFile)
{
    SetDocument(Opgen(), "TEXT\n");
    // The document's parent folder is the auto-recover folder, so the save writes to the
    // document's own path rather than to a tagged name.
    Context().DocumentPath() = (Folder() / "order(3).tlx").string();
    Context().DocumentFileName() = "order(3).tlx";
    Context().SetChanged(true);
    EXPECT_EQ(SaveAutoRecoverFile(Context(), "9").first, Context().DocumentPath());
}

TEST_F(AutoRecover, FailedSaveIsLoggedAndRetried)
{
    SetDocument(Opgen(), "TEXT\n");
    // A file where the folder must be makes the save fail for every user, root included.
    fs::remove_all(Folder());
    // A plain file at the folder path is not replaced by MakeFolder (it exists), and every write
    // below it fails.
    std::ofstream(Folder()) << "not a folder";
    Context().SetChanged(true);
    EXPECT_EQ(SaveAutoRecoverFile(Context(), "4").first, "");
    // The failed save leaves the flag set, and the log names the file it meant to write.
    EXPECT_TRUE(Context().Changed());
    EXPECT_NE(ProxyTest::FileText(ProxyTest::Environment::LogPath())
                  .find("Unable to save auto recover file: default(4).tlx. ("),
              std::string::npos);
    // With the blocking file gone, the retry makes the folder and writes to the same name.
    fs::remove(Folder());
    EXPECT_EQ(SaveAutoRecoverFile(Context(), "4").first, (Folder() / "default(4).tlx").string());
    EXPECT_FALSE(Context().Changed());
    EXPECT_EQ(ProxyTest::FileText(Folder() / "default(4).tlx"), "TEXT\n");
}

TEST_F(AutoRecover, FolderThatIsAFileFailsWithoutClaimingAFile)
{
    // Works for every user: the "folder" is a plain file, so nothing can be written below it.
    fs::remove_all(Folder());
    // Here the blocking file is in place before the document is set; the answer must still name no
    // file.
    std::ofstream(Folder()) << "not a folder";
    SetDocument(Opgen(), "TEXT\n");
    Context().SetChanged(true);
    EXPECT_EQ(SaveAutoRecoverFile(Context(), "4").first, "");
    EXPECT_TRUE(Context().Changed());
    EXPECT_NE(ProxyTest::FileText(ProxyTest::Environment::LogPath())
                  .find("Unable to save auto recover file: default(4).tlx. ("),
              std::string::npos);
}

TEST_F(AutoRecover, AFolderThatCannotBeMadeIsLoggedAndTheSaveFails)
{
    std::ofstream(folder_ / "file") << "x";
    // The auto-recover folder lies below a plain file, so create_directories cannot make it.
    SetConfigString(ConfigKeys::AutoRecoverPath, (folder_ / "file" / "recover").string());
    // A fresh context is built so that it reads the changed auto-recover path.
    context_ = std::make_unique<ProxyFunctions::ProxyContext>(nullptr, ProxyTest::Settings(folder_));
    SetDocument(Opgen(), "TEXT\n");
    Context().SetChanged(true);
    EXPECT_EQ(SaveAutoRecoverFile(Context(), "4").first, "");
    EXPECT_TRUE(Context().Changed());
    const std::string log = ProxyTest::FileText(ProxyTest::Environment::LogPath());
    // Both the folder failure and the save failure are logged, and the folder is named only by its
    // last component.
    EXPECT_NE(log.find("Unable to create auto recover folder: recover. Error: "), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to save auto recover file: default(4).tlx. ("), std::string::npos) << log;
}

TEST_F(AutoRecover, DeleteWithoutFileAndWithoutDocument)
{
    Context().SetChanged(true);
    // With no stored file, delete answers "false" but still clears the changed flag.
    EXPECT_EQ(Context().DeleteAutoRecoverFile(), "false");
    EXPECT_FALSE(Context().Changed());
    Context().SetChanged(true);
    // With no document the save writes nothing and, with no stored path, answers an empty name.
    EXPECT_EQ(SaveAutoRecoverFile(Context(), "1"), std::make_pair(std::string(), true));
    EXPECT_FALSE(Context().Changed());
}

} // namespace
} // namespace TealProxy::Testing
