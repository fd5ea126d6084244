// Shared pieces of the engine-side tests: a private configuration and program log per test
// program, scratch folders, context settings, a call that answers as the engine loop does, and
// the error code a call raises.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "proxy/json/ProxyException.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "base/log/ProgramLog.h"
#include "proxy/ProxyContext.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>
#include <string>

namespace ProxyTest {

using TestSupport::ScratchFolder;

// The whole file's bytes ("" when it cannot be read).
inline std::string FileText(const std::filesystem::path& path)
{
    return TestSupport::ReadFile(path);
}

// One configuration for the whole test program: the plug-in beside the test program, its key
// files in a scratch folder; the auto-recover folder points there too.
class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder_ = std::make_unique<ScratchFolder>();
        std::ofstream(folder_->Path() / "configuration.txt")
            << "DLL: libtealconfig.so\nOptions: Shared=" << (folder_->Path() / "shared").string()
            << ";Personal=" << (folder_->Path() / "personal").string() << "\n";
        TealConfig::LoadConfiguration((folder_->Path() / "configuration.txt").string());
        TealConfig::SetConfigString(ConfigKeys::AutoRecoverPath, (folder_->Path() / "autorecover").string());
        ProgramLog::SetLogFile((folder_->Path() / "program.log").string(), 1, 100000000);
    }
    void TearDown() override
    {
        TealConfig::UnloadConfiguration();
        folder_.reset();
    }
    static std::filesystem::path LogPath() { return instance->folder_->Path() / "program.log"; }
    static const std::filesystem::path& Folder() { return instance->folder_->Path(); }

    static inline Environment* instance = nullptr;

private:
    std::unique_ptr<ScratchFolder> folder_;
};

// Hands the shared environment to googletest; a test program does it once, before main.
inline bool InstallEnvironment()
{
    Environment::instance = new Environment; // owned by googletest
    ::testing::AddGlobalTestEnvironment(Environment::instance);
    return true;
}

inline TealProxy::ProxyFunctions::ContextSettings Settings(const std::filesystem::path& home = {})
{
    TealProxy::ProxyFunctions::ContextSettings settings;
    settings.homeFolder = home.string();
    settings.tempSessionDir = home / "session";
    settings.tempDir = home;
    settings.sessionKey = "ABCDEFGHIJKLMNOP";
    settings.helpLanguage = "en";
    return settings;
}

// The status and text the engine loop answers a call with.
struct Answer
{
    int status = 0;
    std::string text;
};

// The error code of the error object the call raises (its cause into *cause), or 0 when it raises
// none.
template <typename F>
int ErrorCodeOf(F&& call, std::string* cause = nullptr)
{
    try {
        call();
    } catch (const TealProxy::ProxyException& error) {
        const auto object = JsonUtil::Parse(error.Json());
        if (cause != nullptr) {
            *cause = object.at("cause").get<std::string>();
        }
        return object.at("errorCode").get<int>();
    }
    return 0;
}

inline Answer Dispatch(TealProxy::ProxyFunctions::ProxyContext& context, const std::string& name,
                       const std::string& arguments)
{
    try {
        return {200, context.CallProxyFunction(name, arguments)};
    } catch (const TealProxy::ProxyException& error) {
        return {472, error.Json()};
    } catch (const std::exception& error) {
        return {500, error.what()};
    }
}

// The answer of a call that must succeed, parsed (null for an empty answer).
inline JsonUtil::Value DispatchJson(TealProxy::ProxyFunctions::ProxyContext& context, const std::string& name,
                                    const std::string& arguments)
{
    const Answer answer = Dispatch(context, name, arguments);
    EXPECT_EQ(answer.status, 200) << name << ": " << answer.text;
    return answer.text.empty() ? JsonUtil::Value() : JsonUtil::Parse(answer.text);
}

} // namespace ProxyTest
