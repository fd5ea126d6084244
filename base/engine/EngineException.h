// The exception the forms engine raises and the progress sink its long calls report to.
#pragma once

#include <exception>
#include <string>

namespace Forms::Engine {

// Engine error codes the callers branch on.
enum EngineCode : int
{
    kMessageEmbedded = 20001, // identify: the message sits inside other text
    kWillBePruned = 20007,    // parse: formatting will drop content
    kCannotParse = 40035,     // parse: input unusable for the type
    kNotInstalled = 40056,    // message type or schema not installed or not active
    kDataError = 40057,       // engine data could not be read or written
    kNoTemplateFile = 40058,  // a standard template has no file (aux -1)
    kNotFormattable = 40059,  // reformat: the form asked for cannot hold every value (second: which)
};

class Exception : public std::exception
{
public:
    Exception(int code, std::string message, std::string second = {}, int aux = 0)
        : message_(std::move(message)), second_(std::move(second)), aux_(aux), code_(code)
    {
    }

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const { return message_; }
    const std::string& Second() const { return second_; }
    int Aux() const { return aux_; }
    int Code() const { return code_; }

private:
    std::string message_;
    std::string second_;
    int aux_;
    int code_;
};

// Progress steps of imports and exports.
enum ProgressStep : int
{
    kLoadFile = 0,
    kWriteData = 1,
    kImporting = 2,
    kUnpacking = 3,
    kAnalysing = 4,
    kExportFile = 5,
    kFinaliseExport = 6,
};

class MtfProgress
{
public:
    virtual ~MtfProgress() = default;
    // A false answer only means the report did not reach its reader; the engine carries on.
    virtual bool Progress(int step, const char* text) = 0;
};

} // namespace Forms::Engine
