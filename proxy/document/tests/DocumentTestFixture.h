// Test fixture of the document model: the forms engine on the shipped catalogue in a fresh folder
// per test, and helpers to build definition views.
#pragma once

#include "formsengine/catalogue/DataFolders.h"
#include "proxy/document/ProxyDocument.h"
#include "tests/support/FileText.h"
#include "tests/support/MtfTreeBuild.h"
#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

namespace TealProxy::Testing {

using Forms::Engine::MtfNode;
using TestSupport::Append;
using TestSupport::AppendNode;
using TestSupport::AppendSibling;

inline std::string ShippedData()
{
    return std::string(TEAL_SOURCE_DIR) + "/formsengine/data";
}

// The shipped sample message of that name.
inline std::string ReadSample(const std::string& name)
{
    return TestSupport::SampleText(name);
}

class DocumentFixture : public ::testing::Test
{
protected:
    // The configuration is the test program's own (ProxyTest::Environment); each test gets a fresh
    // engine data folder with the shipped catalogue.
    void SetUp() override
    {
        folder_ = TestSupport::MakeScratchFolder("proxy-document-test");
        Forms::Engine::EngineFolders folders;
        folders.tealData = (folder_ / "data").string();
        folders.shipped = ShippedData();
        Forms::Engine::SetEngineFolders(folders);
    }

    void TearDown() override
    {
        Forms::Engine::ClearEngineFolders();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static TemplateEntryHolder Entry(const std::string& identifier, const std::string& baseline)
    {
        TemplateEntryHolder entry = FindTemplateEntry(identifier, identifier, baseline, 0);
        EXPECT_TRUE(entry) << identifier;
        return entry;
    }
    // A user template of OPGEN with the given customisations, saved in the engine's book.
    static TemplateEntryHolder UserOpgen(const Forms::Engine::MtfTemplate& settings)
    {
        const Forms::Engine::MsgId opgen{"OPGEN", "APP-11(C) CHANGE01", "OPGEN"};
        const int number = Forms::Engine::CreateBookEntry(opgen, "USER OPGEN", "");
        const std::string basic = "OPGEN#" + std::to_string(number);
        Forms::Engine::SaveMtfTemplate(
            Forms::Engine::TemplateId{opgen.identifier, opgen.baseline, basic, number}, settings,
            "USER OPGEN");
        TemplateEntryHolder entry = FindTemplateEntry(basic, "OPGEN", opgen.baseline, 0);
        EXPECT_TRUE(entry) << basic;
        return entry;
    }
    static TemplateEntryHolder Opgen() { return Entry("OPGEN", "APP-11(C) CHANGE01"); }
    static TemplateEntryHolder OptaskComms() { return Entry("OPTASK COMMS", "APP-11(C) CHANGE01"); }
    static TemplateEntryHolder K051() { return Entry("K05.1", "VMF6017C"); }

    // The shipped sample as a message document of the type, not parsed yet.
    std::shared_ptr<ProxyDocument> SampleDocument(TemplateEntryHolder entry, const std::string& sample)
    {
        return std::make_shared<ProxyDocument>(std::move(entry), FormsMetaDataMessage(ReadSample(sample)),
                                               &variables_, false, false);
    }

    std::filesystem::path folder_;
    VariableMap variables_;
};

} // namespace TealProxy::Testing
