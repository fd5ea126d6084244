// A session's context on a fresh engine data folder, with the template operations registered.
#pragma once

#include "formsengine/tests/EngineFixture.h"
#include "proxy/help/HelpGeneration.h"
#include "proxy/tests/ProxyTestSupport.h"
#include "templates/TemplateGroups.h"

#include <nlohmann/json.hpp>

namespace TemplatesTest {

using Json = nlohmann::ordered_json;

class TemplateContext : public Forms::Engine::Testing::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        std::filesystem::create_directories(Home());
        std::filesystem::create_directories(Session());
        Start(false);
    }
    void TearDown() override
    {
        context_.reset();
        TealConfig::SetConfigString(ConfigKeys::CentralSchemaRepository, "");
        // Opening a message starts help generation on a thread that writes into the data folder.
        TealProxy::ProxyFunctions::WaitForBackgroundHelpGeneration();
        EngineFixture::TearDown();
    }

    void Start(bool limited)
    {
        context_.reset();
        TealProxy::ProxyFunctions::ContextSettings settings;
        settings.homeFolder = Home().string();
        settings.limitedFileAccess = limited;
        settings.tempSessionDir = Session();
        settings.sessionKey = "KEY";
        context_ = std::make_unique<TealProxy::ProxyFunctions::ProxyContext>(nullptr, settings);
        TealProxy::Templates::RegisterTemplateOperations(context_->Operations());
    }

    std::filesystem::path Home() const { return std::filesystem::path(root_) / "home"; }
    std::filesystem::path Session() const { return std::filesystem::path(root_) / "session"; }
    std::string Stamp() const
    {
        return ProxyTest::FileText(std::filesystem::path(root_) / "engine" / "catalogue.stamp");
    }

    std::string Call(const std::string& name, const Json& arguments)
    {
        return context_->CallProxyFunction(name, arguments.dump());
    }
    // The error code of a call that fails with an application error, 0 when it does not fail so.
    int ErrorCode(const std::string& name, const Json& arguments)
    {
        return ProxyTest::ErrorCodeOf([&] { Call(name, arguments); });
    }

    std::unique_ptr<TealProxy::ProxyFunctions::ProxyContext> context_;
};

} // namespace TemplatesTest
