// A scratch folder with the three pages of a print, a converter program written by the test (a
// shell script standing in for the HTML-to-PDF program), and an error handler that records what
// it is told and throws like the system's own.
#pragma once

#include "base/errors/ErrorHandler.h"
#include "proxy/tests/ProxyTestSupport.h"
#include "readmode/pdf/ConverterRun.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace TealProxy::ReadMode::Testing {

class RecordingHandler final : public ErrorHandler::IErrorHandler
{
public:
    void Log(const TEAL::ExceptionContext& /*context*/, const std::string& message) override
    {
        logged.push_back(message);
    }
    void LogSource(const char* file, const char* /*revision*/, int /*line*/,
                   const std::string& message) override
    {
        sources.emplace_back(file);
        logged.push_back(message);
    }
    void LogAndThrow(const TEAL::ExceptionContext& context, const std::string& message) override
    {
        logged.push_back(message);
        throw TEAL::Exception(context, message, TEAL::Exception());
    }
    void LogSourceAndThrow(const char* file, const char* revision, int line,
                           const std::string& message) override
    {
        sources.emplace_back(file);
        logged.push_back(message);
        throw TEAL::Exception(TEAL::ExceptionContext(file, revision, line), message, TEAL::Exception());
    }

    std::vector<std::string> sources;
    std::vector<std::string> logged;
};

inline bool HasRealConverter()
{
    return std::filesystem::exists("/usr/bin/wkhtmltopdf") && std::filesystem::exists("/usr/bin/qpdf") &&
           std::filesystem::exists("/usr/bin/pdftotext");
}

// A scratch folder for pages and stand-in converters.
class ConverterScratch
{
public:
    std::filesystem::path Dir() const { return scratch_.Path(); }
    std::string PathOf(const std::string& name) const { return (Dir() / name).string(); }

    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Dir() / name, std::ios::binary) << text;
    }

    // A converter that records its arguments (one a line) in "args" and its environment in "env",
    // answers --version with the given text, then runs the behaviour.
    ConverterProgram Fake(const std::string& behaviour,
                          const std::string& version = "0.12.6 (with patched qt)",
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        const std::string path = PathOf("fake-" + std::to_string(++fakes_) + ".sh");
        Write(path.substr(Dir().string().size() + 1),
              "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'wkhtmltopdf " + version +
                  "'; exit 0; fi\nprintf '%s\\n' \"$@\" > '" + PathOf("args") + "'\nenv > '" + PathOf("env") +
                  "'\n" + behaviour + "\n");
        ::chmod(path.c_str(), 0700);
        return {path, "/usr/bin/qpdf", limit};
    }

    std::vector<std::string> Lines(const std::string& name) const
    {
        std::istringstream text(ProxyTest::FileText(Dir() / name));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    ProxyTest::ScratchFolder scratch_;
    mutable int fakes_ = 0;
};

class ConverterFixture : public ::testing::Test, public ConverterScratch
{
};

} // namespace TealProxy::ReadMode::Testing
