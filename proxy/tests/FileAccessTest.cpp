// The path guard with and without limited file access, and the context's user and auto-recover
// folders from the configuration.
#include "proxy/FileAccess.h"

#include "base/config/EditorFolders.h"
#include "platform/ModulePath.h"
#include "proxy/document/FileText.h"
#include "proxy/tests/ProxyTestSupport.h"

#include <functional>

using TealConfig::DeleteConfigKey;
using TealConfig::SetConfigString;

using namespace TealProxy::ProxyFunctions;
namespace fs = std::filesystem;

namespace {

// Whether the guard refuses the path. A refusal says which rule refused it and names no folder of
// the server (hidden: a folder the browser must not learn).
bool Refused(const std::string& path, const FileAccessPolicy& policy, const std::string& hidden = "")
{
    try {
        CheckPathTraversal(path, policy);
        return false;
    } catch (const TealProxy::ProxyException& error) {
        EXPECT_NE(error.Json().find(R"("errorCode":50028,)"), std::string::npos);
        EXPECT_NE(error.Json().find(R"("cause":"the path )"), std::string::npos) << error.Json();
        if (!hidden.empty()) {
            EXPECT_EQ(error.Json().find(hidden), std::string::npos) << error.Json();
        }
        return true;
    }
}

TEST(CheckPathTraversal, RefusesClimbingAndEscapingPathsOnlyWithLimitedAccess)
{
    ProxyTest::ScratchFolder folder;
    const fs::path home = folder.Path() / "home";
    fs::create_directories(home / "messages");
    fs::create_directories(folder.Path() / "outside");
    fs::create_symlink(folder.Path() / "outside", home / "link");
    const FileAccessPolicy limited{true, home, {home, folder.Path() / "session"}, {}, {}};
    FileAccessPolicy open = limited;
    open.limited = false;

    struct Case
    {
        std::string path;
        bool refused;
    };
    const Case cases[] = {
        {R"(C:\a\..\b)", true},
        {"a/../b", true},
        {R"(a\..)", true},
        {"..", true},
        {"..a", false},
        {"a..b", false},
        {"messages", false},
        {"messages/new.tlx", false},
        {"", false},
        {(home / "messages").string(), false},
        {(folder.Path() / "session" / "upload.cpk").string(), false},
        {"/etc/passwd", true},
        {(folder.Path() / "outside").string(), true},
        {"link/secret.tlx", true}, // a symbolic link out of the home folder
        {std::string("messages\0/x", 11), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refused(c.path, limited, home.string()), c.refused) << c.path;
        EXPECT_FALSE(Refused(c.path, open)) << c.path;
    }
}

TEST(CheckPathTraversal, TheProcessWideSettingFollowsTheLastContext)
{
    ProxyTest::ScratchFolder home;
    ContextSettings settings = ProxyTest::Settings(home.Path());
    settings.limitedFileAccess = true;
    {
        ProxyContext context(nullptr, settings);
        EXPECT_TRUE(LimitedFileAccess());
        EXPECT_THROW(CheckPathTraversal("/etc/passwd"), TealProxy::ProxyException);
        EXPECT_NO_THROW(CheckPathTraversal("messages/a.tlx"));
        // The session's temporary folder is the engine's own, out of every browser's reach.
        EXPECT_THROW(CheckPathTraversal((home.Path() / "session" / "tempImport.cpk").string()),
                     TealProxy::ProxyException);
    }
    settings.limitedFileAccess = false;
    ProxyContext context(nullptr, settings);
    EXPECT_FALSE(LimitedFileAccess());
    EXPECT_NO_THROW(CheckPathTraversal("/etc/passwd"));
}

// A browser's path is checked, then something changes a link before the file is opened: the open
// and the read or write that follows stay within the checked root and out of its hidden folders and
// files. A link out of the root is refused by the open beneath the root; a link that stays inside
// it (relative) but leads into a hidden folder or onto a hidden file only by the check of what the
// descriptor opened.
class SwappedLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(home_ / "hidden");
        fs::create_directories(outside_);
        std::ofstream(home_ / "hidden" / "private.tlx") << "PRIVATE";
        std::ofstream(home_ / "teal.log.1") << "LOGGED";
        std::ofstream(outside_ / "secret.tlx") << "SECRET";
        SetFileAccessPolicy({true, home_, {home_}, {home_ / "hidden"}, {home_ / "teal.log"}});
    }
    void TearDown() override
    {
        SetOpenAllowedHook({});
        SetBeforeWriteHook({});
        SetFileAccessPolicy({});
    }

    // Between the check and the open, the entry `name` of the home folder becomes a link to target
    // (as written: relative links are taken against the home folder).
    void SwapBeforeOpen(const std::string& name, const fs::path& target)
    {
        swapped_ = false;
        SetOpenAllowedHook([=, this] {
            fs::remove_all(home_ / name);
            fs::create_symlink(target, home_ / name);
            swapped_ = true;
        });
    }

    static int Code(const std::function<void()>& action)
    {
        try {
            action();
            return 0;
        } catch (const TealProxy::ProxyException& error) {
            const std::string json = error.Json();
            const std::size_t at = json.find(R"("errorCode":)");
            return at == std::string::npos ? -1 : std::stoi(json.substr(at + 12));
        }
    }

    ProxyTest::ScratchFolder scratch_;
    fs::path home_ = scratch_.Path() / "home";
    fs::path outside_ = scratch_.Path() / "outside";
    bool swapped_ = false;
};

TEST_F(SwappedLink, ReadsStayInsideTheRoot)
{
    const fs::path file = home_ / "inside.tlx";
    for (const fs::path& target : {outside_ / "secret.tlx", fs::path("../outside/secret.tlx"),
                                   fs::path("hidden/private.tlx"), fs::path("teal.log.1")}) {
        fs::remove_all(file);
        std::ofstream(file) << "INSIDE";
        EXPECT_EQ(TealProxy::ReadAllowedFileText(file.string()), "INSIDE");
        SwapBeforeOpen("inside.tlx", target);
        std::string read;
        EXPECT_EQ(Code([&] { read = TealProxy::ReadAllowedFileText(file.string()); }), 50028) << target;
        EXPECT_TRUE(swapped_) << target << ": refused before the swap";
        EXPECT_EQ(read, "") << target;
        SetOpenAllowedHook({});
    }
}

// A save into "folder" whose folder becomes a link: swapped before the open, the save is refused
// unless the folder it opens and the name the file gets there are open to browsers; swapped once
// the folder is open, the save lands in the folder opened (moved aside), never where the link leads.
TEST_F(SwappedLink, WritesLandInTheFolderCheckedOrNowhere)
{
    struct Case
    {
        std::string file;   // written as "folder/<file>"
        fs::path target;    // what "folder" becomes
        bool afterTheOpen;  // swapped once the folder is open, before the write
        fs::path untouched; // where the write would land by the folder's path
    };
    const Case cases[] = {
        // Out of the root, or into a hidden folder: refused by the open of the folder.
        {"saved.tlx", outside_, false, outside_ / "saved.tlx"},
        {"saved.tlx", "../outside", false, outside_ / "saved.tlx"},
        {"saved.tlx", "hidden", false, home_ / "hidden" / "saved.tlx"},
        // Onto the folder that holds the log: the folder is open to browsers, the file in it is not.
        {"teal.log.1", ".", false, home_ / "teal.log.1"},
        {"teal.log.lock", ".", false, home_ / "teal.log.lock"},
        // Too late to lead the write anywhere.
        {"saved.tlx", "hidden", true, home_ / "hidden" / "saved.tlx"},
        {"saved.tlx", "../outside", true, outside_ / "saved.tlx"},
        {"teal.log.1", ".", true, home_ / "teal.log.1"},
    };
    for (const Case& c : cases) {
        const fs::path file = home_ / "folder" / c.file;
        fs::remove_all(home_ / "folder");
        fs::remove_all(home_ / "held");
        fs::create_directories(home_ / "folder");
        TealProxy::WriteAllowedFileText(file.string(), "FIRST");
        EXPECT_EQ(ProxyTest::FileText(file), "FIRST") << c.file;
        const bool existed = fs::exists(c.untouched);
        const std::string before = existed ? ProxyTest::FileText(c.untouched) : "";
        swapped_ = false;
        const auto swap = [&] {
            if (c.afterTheOpen) {
                fs::rename(home_ / "folder", home_ / "held");
            } else {
                fs::remove_all(home_ / "folder");
            }
            fs::create_symlink(c.target, home_ / "folder");
            swapped_ = true;
        };
        (c.afterTheOpen ? SetBeforeWriteHook : SetOpenAllowedHook)(swap);
        EXPECT_EQ(Code([&] { TealProxy::WriteAllowedFileText(file.string(), "WRITTEN"); }),
                  c.afterTheOpen ? 0 : 50028)
            << c.file << " through " << c.target;
        SetOpenAllowedHook({});
        SetBeforeWriteHook({});
        EXPECT_TRUE(swapped_) << c.target << ": refused before the swap";
        EXPECT_EQ(fs::exists(c.untouched), existed) << c.untouched;
        if (existed) {
            EXPECT_EQ(ProxyTest::FileText(c.untouched), before) << c.untouched;
        }
        if (c.afterTheOpen) {
            EXPECT_EQ(ProxyTest::FileText(home_ / "held" / c.file), "WRITTEN")
                << c.file << " through " << c.target;
        }
    }
}

TEST(AbsolutePath, JoinsRelativePathsToTheBase)
{
    EXPECT_EQ(AbsolutePath("a/b.tlx", "/home/user"), "/home/user/a/b.tlx");
    EXPECT_EQ(AbsolutePath("/tmp/x", "/home/user"), "/tmp/x");
    EXPECT_EQ(AbsolutePath("x", ""), (fs::current_path() / "x").string());
}

class ContextFolders : public ::testing::Test
{
protected:
    void TearDown() override
    {
        DeleteConfigKey(ConfigKeys::TEALDir);
        DeleteConfigKey(ConfigKeys::TEALData);
        SetConfigString(ConfigKeys::AutoRecoverPath,
                        (ProxyTest::Environment::Folder() / "autorecover").string());
        SetFileAccessPolicy({});
    }
    ProxyTest::ScratchFolder folder_;
};

TEST_F(ContextFolders, TheUserFolderIsTheEditorFolderElseTheSharedDataFolderUnderLimitedAccess)
{
    DeleteConfigKey(ConfigKeys::TEALDir);
    SetConfigString(ConfigKeys::TEALData, (folder_.Path() / "data").string());
    SetFileAccessPolicy({false, {}, {}, {}, {}});
    EXPECT_EQ(ProxyContext::GetEditorDataFolder(), "");
    SetFileAccessPolicy({true, {}, {}, {}, {}});
    EXPECT_EQ(ProxyContext::GetEditorDataFolder(), (folder_.Path() / "data" / "shared").string());
    SetConfigString(ConfigKeys::TEALDir, (folder_.Path() / "editor").string());
    EXPECT_EQ(ProxyContext::GetEditorDataFolder(), (folder_.Path() / "editor").string());
}

// The front end finds the engines' folders by the same rule (base/config/EditorFolders.h): never
// below the engines' working folder, which may be the browsers' home folder.
TEST_F(ContextFolders, OneRuleNamesBothFoldersUnderEitherAccess)
{
    const std::string editor = (folder_.Path() / "editor").string();
    const std::string data = (folder_.Path() / "data").string();
    const std::string program = fs::path(Platform::GetModuleFilePath()).parent_path().string();
    const std::string recover = (folder_.Path() / "recover").string();
    struct Case
    {
        bool editorSet, dataSet, recoverSet, limited;
        std::string editorFolder, recoverFolder;
    };
    const Case cases[] = {
        {true, true, false, false, editor, editor + "/autorecover"},
        {true, true, false, true, editor, editor + "/autorecover"},
        {false, true, false, false, "", data + "/autorecover"},
        {false, true, false, true, data + "/shared", data + "/shared/autorecover"},
        {false, false, false, false, "", program + "/autorecover"},
        {false, false, false, true, program + "/shared", program + "/shared/autorecover"},
        {false, true, true, false, "", recover},
        {false, true, true, true, data + "/shared", recover},
    };
    for (const Case& c : cases) {
        c.editorSet ? (void)SetConfigString(ConfigKeys::TEALDir, editor)
                    : DeleteConfigKey(ConfigKeys::TEALDir);
        c.dataSet ? (void)SetConfigString(ConfigKeys::TEALData, data) : DeleteConfigKey(ConfigKeys::TEALData);
        c.recoverSet ? (void)SetConfigString(ConfigKeys::AutoRecoverPath, recover)
                     : DeleteConfigKey(ConfigKeys::AutoRecoverPath);
        EXPECT_EQ(TealConfig::EditorDataFolder(c.limited), c.editorFolder)
            << c.editorSet << c.dataSet << c.limited;
        EXPECT_EQ(TealConfig::AutoRecoverFolder(c.limited), c.recoverFolder)
            << c.editorSet << c.dataSet << c.recoverSet << c.limited;
    }
}

// The folder is only named at the context's start: the first save makes it (AutoRecoverFileTest).
TEST_F(ContextFolders, TheAutoRecoverFolderIsWhereItIsConfiguredOrBelowTheUserFolder)
{
    const fs::path configured = folder_.Path() / "deep" / "recover";
    SetConfigString(ConfigKeys::AutoRecoverPath, configured.string());
    EXPECT_EQ(ProxyContext::GetAutoRecoverFolder(), configured.string());
    EXPECT_FALSE(fs::exists(folder_.Path() / "deep"));

    DeleteConfigKey(ConfigKeys::AutoRecoverPath);
    SetConfigString(ConfigKeys::TEALDir, (folder_.Path() / "editor").string());
    ProxyContext context(nullptr, ProxyTest::Settings(folder_.Path()));
    EXPECT_EQ(context.AutoRecoverFolder(), (folder_.Path() / "editor" / "autorecover").string());
    EXPECT_FALSE(fs::exists(folder_.Path() / "editor"));
}

} // namespace
