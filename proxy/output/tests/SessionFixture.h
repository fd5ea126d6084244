// A session's context on the shipped catalogue, with helpers that put a sample document in it.
#pragma once

#include "proxy/json/ProxyException.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/tests/DocumentTestFixture.h"
#include "proxy/help/HelpGeneration.h"
#include "proxy/tests/ProxyTestSupport.h"

#include <memory>
#include <string>

namespace TealProxy::Testing {

using ProxyTest::ErrorCodeOf;

inline FormsMetaDataMessage MessageOf(const std::string& text)
{
    return FormsMetaDataMessage(text);
}

class SessionFixture : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The configuration is the test program's: what a test changes is put back afterwards.
        savedAutoRecoverPath_ = TealConfig::GetConfigString(ConfigKeys::AutoRecoverPath, "");
        savedHelpPolicy_ = TealConfig::GetConfigString(ConfigKeys::HelpGenerate, "");
        TealConfig::SetConfigString(ConfigKeys::AutoRecoverPath, (folder_ / "autorecover").string());
        context_ = std::make_unique<ProxyFunctions::ProxyContext>(nullptr, ProxyTest::Settings(folder_));
    }
    void TearDown() override
    {
        ProxyFunctions::WaitForBackgroundHelpGeneration();
        context_.reset();
        TealConfig::SetConfigString(ConfigKeys::AutoRecoverPath, savedAutoRecoverPath_);
        TealConfig::SetConfigString(ConfigKeys::HelpGenerate, savedHelpPolicy_);
        DocumentFixture::TearDown();
    }

    ProxyFunctions::ProxyContext& Context() { return *context_; }

    // A message document on the entry, not opened yet (no tree).
    ProxyDocument& SetDocument(TemplateEntryHolder entry, const std::string& text)
    {
        context_->CurrentDocument() = std::make_shared<ProxyDocument>(
            std::move(entry), MessageOf(text), &context_->SessionDefaultValues(), false, false);
        return *context_->CurrentDocument();
    }
    // The same, opened: parsed and with defaults applied.
    ProxyDocument& OpenDocument(TemplateEntryHolder entry, const std::string& text)
    {
        ProxyDocument& document = SetDocument(std::move(entry), text);
        std::string result;
        document.OpenWithDefaults(result, false, false, false, {}, {}, 0, false);
        return document;
    }

    // Puts one edit on the undo stack, so that a test can see whether a call reset it.
    void PushUndoMarker()
    {
        class Marker : public ProxyFunctions::UndoElement
        {
        public:
            explicit Marker(ProxyFunctions::ProxyContext& context) : UndoElement(context, "marker") {}
            std::string Undo() override { return ""; }
            std::string Redo() override { return ""; }
        };
        context_->UndoHistory().Push(std::make_shared<Marker>(*context_));
    }
    bool UndoIsEmpty() { return context_->UndoHistory().Current()->IsBottom(); }

    std::unique_ptr<ProxyFunctions::ProxyContext> context_;
    std::string savedAutoRecoverPath_;
    std::string savedHelpPolicy_;
};

} // namespace TealProxy::Testing
