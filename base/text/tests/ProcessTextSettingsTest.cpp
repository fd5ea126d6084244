/*
 * Checks the start-up steps that set the default code page from an environment variable and the
 * process locale from the environment, except LC_NUMERIC, which stays C.
 */
#include "base/text/ProcessTextSettings.h"

#include "base/text/CodePage.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>

using TextConversion::CodePageToUtf8;
using TextConversion::CodePageVariable;
using TextConversion::InitDefaultCodePageFromEnvironment;
using TextConversion::InitProcessLocale;
using TextConversion::SetDefaultCodePage;

namespace {

class ProcessTextSettingsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ::unsetenv(CodePageVariable);
        SetDefaultCodePage("UTF-8");
    }
};

TEST_F(ProcessTextSettingsTest, CodePageComesFromTheEnvironment)
{
    ::setenv(CodePageVariable, "windows-1252", 1);
    InitDefaultCodePageFromEnvironment();
    EXPECT_EQ(CodePageToUtf8("\xFC"), "\xC3\xBC");

    ::setenv(CodePageVariable, "", 1);
    // An empty value brings back UTF-8 rather than keeping the windows-1252 set just before, where
    // these two bytes would convert to two characters.
    InitDefaultCodePageFromEnvironment();
    EXPECT_EQ(CodePageToUtf8("\xC3\xBC"), "\xC3\xBC");

    ::setenv(CodePageVariable, "no-such-code-page", 1);
    EXPECT_THROW(InitDefaultCodePageFromEnvironment(), std::runtime_error);
}

TEST_F(ProcessTextSettingsTest, LocaleFollowsTheEnvironmentExceptForNumbers)
{
    const char* previous = std::getenv("LC_ALL");
    const std::string saved = previous ? previous : "";
    ::setenv("LC_ALL", "C.UTF-8", 1);
    InitProcessLocale();
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    // The locale readings are taken first, then LC_ALL and the locale are restored before the
    // checks, so a failed expectation leaves no changed locale behind.
    previous ? ::setenv("LC_ALL", saved.c_str(), 1) : ::unsetenv("LC_ALL");
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(ctype, "C.UTF-8");
    EXPECT_EQ(numeric, "C");
}

} // namespace
