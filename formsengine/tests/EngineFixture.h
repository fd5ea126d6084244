// Test fixture: a fresh data folder per test with the shipped catalogue installed on first use.
#pragma once

#include "formsengine/catalogue/Catalogue.h"
#include "formsengine/catalogue/DataFolders.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Forms::Engine::Testing {

inline std::string ShippedData()
{
    return std::string(TEAL_SOURCE_DIR) + "/formsengine/data";
}

// The shipped sample message of that name.
inline std::string ReadSample(const std::string& name)
{
    return TestSupport::SampleText(name);
}

class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = TestSupport::MakeScratchFolder("formsengine-test");
        EngineFolders f;
        f.tealData = root_;
        f.shipped = ShippedData();
        SetEngineFolders(f);
    }
    void TearDown() override
    {
        ClearEngineFolders();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::string root_;
};

// Test fixture: a catalogue of one small package whose files the test writes (Install), in a
// fresh folder per test.
class PackageFixture : public EngineFixture
{
protected:
    // Writes the files (name, text) as package id and makes it the shipped catalogue.
    void Install(const std::string& id, const std::vector<std::pair<std::string, std::string>>& files)
    {
        const std::filesystem::path root(root_);
        std::filesystem::create_directories(root / "shipped" / id);
        for (const auto& [name, text] : files) {
            std::ofstream(root / "shipped" / id / name) << text;
        }
        EngineFolders f;
        f.tealData = (root / "data").string();
        f.shipped = (root / "shipped").string();
        SetEngineFolders(f);
    }
};

} // namespace Forms::Engine::Testing
