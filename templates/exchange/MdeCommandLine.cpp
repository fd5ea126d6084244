/*
 * Turns a configured command line into words built from pieces, with placeholders replaced by
 * values and temporary file paths, and runs it as a program without a shell. RunImport and
 * RunExport take a run through WriteInputs, PrepareOutput, Execute and ReadBack in that order.
 * Each step that fails throws RunFailure, which both answer as code 2 with its text. Every
 * temporary file created is recorded in files_ and removed by the destructor, so the object must
 * outlive reading the output back.
 */
#include "templates/exchange/MdeCommandLine.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/ProgramLog.h"
#include "base/log/SystemLog.h"
#include "base/message/MetadataBlock.h"
#include "base/text/ByteOrderMark.h"
#include "base/text/CodePage.h"
#include "base/text/TextDecoding.h"
#include "platform/ChildProcess.h"
#include "platform/FdWrite.h"
#include "platform/UniqueFd.h"
#include "proxy/json/ProxyError.h"
#include "templates/exchange/CommandWords.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

using SystemLog::syslog_printf;
using TealConfig::ConfigKey;
using TealConfig::GetConfigBool;
using TealConfig::GetConfigInt;
using TealConfig::GetConfigPath;
using TealConfig::GetConfigString;
using TextConversion::BomNone;
using TextConversion::BomUtf16LittleEndian;
using TextConversion::CodePageToWide;
using TextConversion::DetectByteOrderMark;

namespace TealProxy::Exchange {
namespace FE = Forms::Engine;
namespace {

constexpr const char* kSource = "MDECommandLine";
constexpr const char* kRevision = "$Revision: 1.0 $";

constexpr std::array<const char*, 4> kInputs = {"$InBdy", "$InUniBdy", "$InMetaDataBdy", "$InXmlBdy"};
// The position in this array is outputKind_: ReadBack reads index 1, "$OutUniBdy", as UTF-16 and
// the others as raw bytes.
constexpr std::array<const char*, 3> kOutputs = {"$OutBdy", "$OutUniBdy", "$OutXmlBdy"};

// A run that ends before or instead of the program, with the text the user sees.
struct RunFailure
{
    // Caught only in RunImport and RunExport, where it becomes result code 2 with this text.
    std::string text;
};

constexpr std::size_t kMiB = std::size_t{1024} * 1024;

// The bytes that an exchange program's output or status file may hold.
std::size_t OutputLimit()
{
    // A configured value below 1 counts as 1, so the limit is at least 1 MiB; a setting of 5 gives
    // 5242880 bytes.
    return kMiB * static_cast<std::size_t>(
                      std::max(1, GetConfigInt(ConfigKeys::MDEOutputLimit, ConfigKeys::kMDEOutputLimit)));
}

// The whole file as raw bytes, with no text decoding.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A file the program wrote that is over the output limit fails the run before it is read.
void CheckOutputSize(const std::optional<std::string>& path)
{
    std::error_code error;
    const std::size_t limit = OutputLimit();
    // The !error test keeps a file whose size cannot be read, such as one the program deleted,
    // from counting as too large.
    if (path && std::filesystem::file_size(*path, error) > limit && !error) {
        throw RunFailure{"The output of the command line is larger than " + std::to_string(limit / kMiB) +
                         " MiB."};
    }
}

// The status file's text, decoded as a file's is (CR LF line ends made LF). Bytes that are no
// text are refused as a file's would be, naming the status file and the line.
std::string StatusText(const std::string& bytes)
{
    try {
        std::string text = TextConversion::DecodeTextFile(bytes);
        // Every CR is removed, not only those before an LF.
        std::erase(text, '\r');
        return text;
    } catch (const TextConversion::UndecodableText& error) {
        const std::string cause = std::string("the status file of the command line: ") + error.what();
        ProgramLog::Log("Unable to read " + cause);
        ThrowProxyError(ErrorCode::kReadFile, cause);
    }
}

// The time limit of a run: the configured one, kept below the engine time-out so that the engine
// ends the program and answers before the front end gives up on the engine.
int TimeLimitSeconds()
{
    // A configured limit below 1 second counts as 1 second.
    const int configured = std::max(1, GetConfigInt(ConfigKeys::MDETimeLimit, ConfigKeys::kMDETimeLimit));
    const int engine = GetConfigInt(ConfigKeys::EngineTimeout, ConfigKeys::kEngineTimeout);
    if (engine <= 0) {
        return configured; // the front end waits as long as it takes
    }
    // The margin is a tenth of the engine time-out, at least 1 second. Engine 60 gives 54, so a
    // configured 100 becomes 54 and is logged; engine 5 gives 4; engine 1 gives 1.
    const int below = std::max(1, engine - std::max(1, engine / 10));
    if (configured <= below) {
        return configured;
    }
    ProgramLog::Log("MDE time limit of " + std::to_string(configured) +
                    " seconds is not below the engine time-out of " + std::to_string(engine) +
                    " seconds: " + std::to_string(below) + " seconds are used");
    return below;
}

std::string Utf16LittleEndian(const std::string& text)
{
    // Starts with the UTF-16 little-endian mark, then writes each 16-bit unit low byte first: 'A'
    // (0x0041) becomes 41 00.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : CodePageToWide(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Every placeholder; none is the beginning of another.
constexpr std::array<const char*, 11> kPlaceholders = {"$User",   "$MdeDir/",   "$Temp",          "$Status",
                                                       "$InBdy",  "$InUniBdy",  "$InMetaDataBdy", "$InXmlBdy",
                                                       "$OutBdy", "$OutUniBdy", "$OutXmlBdy"};

// The placeholder that starts at that position of the word, if any.
const char* PlaceholderAt(const std::string& word, std::size_t at)
{
    for (const char* placeholder : kPlaceholders) {
        // compare clamps the length to the end of the word, so a tail shorter than the placeholder
        // never matches.
        if (word.compare(at, std::char_traits<char>::length(placeholder), placeholder) == 0) {
            return placeholder;
        }
    }
    return nullptr;
}

std::string JoinWords(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        // Joined with single blanks for log lines only; the words' quoting is not restored.
        line += (line.empty() ? "" : " ") + word;
    }
    return line;
}

} // namespace

MdeCommandLine::MdeCommandLine(const std::string& system, const std::string& operation,
                               const std::string& userName, std::filesystem::path tempFolder)
    : tempFolder_(std::move(tempFolder))
{
    // The command line is read from the key MDESystems, then the system, Operations, the
    // operation, Parameters and COMMAND_LINE, nested in that order; a missing one gives no words.
    const ConfigKey operationKey(ConfigKey(ConfigKey(ConfigKeys::MDESystems, system), "Operations"),
                                 operation);
    const ConfigKey commandKey(ConfigKey(operationKey, "Parameters"), "COMMAND_LINE");
    for (const std::string& word : SplitCommandLine(GetConfigString(commandKey, ""))) {
        // Each word becomes literal pieces alternating with placeholder pieces, starting with an
        // empty literal; "-o$Temp.x" gives "-o", the placeholder "$Temp" and ".x".
        std::vector<Piece> pieces{{}};
        for (std::size_t at = 0; at < word.size();) {
            if (const char* placeholder = PlaceholderAt(word, at)) {
                pieces.push_back({placeholder, true});
                pieces.push_back({});
                at += std::char_traits<char>::length(placeholder);
            } else {
                pieces.back().text += word[at++];
            }
        }
        words_.push_back(std::move(pieces));
    }
    // The placeholder "$MdeDir/" includes its slash, so the folder is given a trailing one; with
    // no folder configured the placeholder stays in the word as written.
    std::string mdeFolder = GetConfigPath(ConfigKeys::MDEHome, "");

    ReplaceEach("$User", [&] { return std::optional<std::string>(userName); });
    if (!mdeFolder.empty()) {
        if (mdeFolder.back() != '/') {
            mdeFolder += '/';
        }
        ReplaceEach("$MdeDir/", [&] { return std::optional<std::string>(mdeFolder); });
    }
    // Each occurrence gets its own new empty file; if one cannot be created, that one and any
    // later ones stay as placeholder text.
    ReplaceEach("$Temp", [this] { return NewTemporaryFile("Temp"); });
    // Each "$Status" gets its own file, but only the path of the last one created is read back as
    // the status.
    ReplaceEach("$Status", [this] {
        std::optional<std::string> path = NewTemporaryFile("Status");
        if (path) {
            statusPath_ = path;
        }
        return path;
    });
}

MdeCommandLine::~MdeCommandLine()
{
    for (const std::filesystem::path& file : files_) {
        std::error_code ignored; // one file that cannot go must not keep the others
        if (!std::filesystem::is_directory(file, ignored)) {
            std::filesystem::remove(file, ignored);
        }
    }
}

// Concatenates each word's pieces; any placeholder not yet replaced appears as its own text.
std::vector<std::string> MdeCommandLine::Words() const
{
    std::vector<std::string> words;
    for (const std::vector<Piece>& pieces : words_) {
        std::string word;
        for (const Piece& piece : pieces) {
            word += piece.text;
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::size_t MdeCommandLine::Count(const std::string& placeholder) const
{
    std::size_t count = 0;
    for (const std::vector<Piece>& pieces : words_) {
        for (const Piece& piece : pieces) {
            // Only pieces still marked as placeholders count, so a replaced placeholder no longer
            // counts.
            count += piece.placeholder && piece.text == placeholder ? 1 : 0;
        }
    }
    return count;
}

bool MdeCommandLine::HasInputs() const
{
    for (const char* input : kInputs) {
        if (Count(input) > 0) {
            return true;
        }
    }
    return false;
}

std::size_t MdeCommandLine::OutputCount() const
{
    std::size_t count = 0;
    for (const char* output : kOutputs) {
        count += Count(output);
    }
    return count;
}

void MdeCommandLine::ReplaceEach(const std::string& placeholder, const Producer& make)
{
    for (std::vector<Piece>& pieces : words_) {
        for (Piece& piece : pieces) {
            if (!piece.placeholder || piece.text != placeholder) {
                continue;
            }
            // make is called once per occurrence, in word order; the first nullopt stops the whole
            // replacement, leaving that occurrence and later ones unreplaced.
            std::optional<std::string> replacement = make();
            if (!replacement) {
                return;
            }
            piece.text = std::move(*replacement);
            piece.placeholder = false;
        }
    }
}

std::optional<std::string> MdeCommandLine::NewTemporaryFile(const std::string& part, std::string_view content)
{
    std::error_code ignored;
    // A folder that cannot be created is left for mkostemp to fail on.
    std::filesystem::create_directories(tempFolder_, ignored);
    std::string name = (tempFolder_ / ("MDE_" + part + "_XXXXXX")).string();
    // mkostemp replaces the XXXXXX in name in place, so name becomes the created path; O_CLOEXEC
    // keeps the descriptor from the program that is run.
    UniqueFd file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file) {
        return std::nullopt;
    }
    // Recorded before the write, so a file whose write or close fails is still removed by the
    // destructor.
    files_.emplace_back(name);
    // Release hands the descriptor to close so that close's result can be checked.
    if (!Platform::WriteAll(file.Get(), content.data(), content.size()) || ::close(file.Release()) != 0) {
        return std::nullopt;
    }
    return name;
}

void MdeCommandLine::WriteInputs(const MdeMessage& message)
{
    const bool max69 = GetConfigBool(ConfigKeys::Max69CharacterLines, ConfigKeys::kMax69CharacterLines);
    // The message is formatted once with 'd'; the Unicode and XML inputs are always built from
    // this text, even when a raw packet is given. A failed format gives an empty text.
    const auto [formatted, missing, notFormattable] = FE::FormatMsg(message.id, message.tree, 0, max69, 'd');
    std::string text = formatted ? std::string(formatted->View()) : std::string();

    const auto writeEach = [this](const std::string& placeholder, const std::string& part,
                                  const std::function<std::string()>& content, const std::string& failure) {
        // failed holds the outcome of the last make call, which ReplaceEach stops at when it
        // fails.
        bool failed = false;
        ReplaceEach(placeholder, [&] {
            std::optional<std::string> path = NewTemporaryFile(part, content());
            failed = !path;
            return path;
        });
        if (failed) {
            throw RunFailure{failure};
        }
    };
    // The raw packet is used when one is given, and the formatted text otherwise.
    const std::string& body = message.packet != nullptr ? *message.packet : text;
    writeEach(
        "$InBdy", "InBdy", [&] { return body; }, "Error creating input parameters.");
    writeEach(
        "$InUniBdy", "InUniBdy", [&] { return Utf16LittleEndian(text); },
        "Error creating Unicode input parameters.");
    writeEach(
        "$InMetaDataBdy", "InMetaDataBdy",
        [&] {
            // A delimiter, the BASELINE, STANDARD and BASIC_TEMPLATE lines, another delimiter,
            // then the body.
            return std::string(METADATA_DELIMITER) + "BASELINE=" + message.id.baseline +
                   "\nSTANDARD=" + message.id.identifier + "\nBASIC_TEMPLATE=" + message.id.basicTemplate +
                   "\n" + std::string(METADATA_DELIMITER) + body;
        },
        "Error creating metadata input parameters.");
    writeEach(
        "$InXmlBdy", "InXmlBdy",
        [&] {
            // Reformatted from the formatted text with 'x'; when that fails, the file is still
            // written, empty.
            const auto [xml, unused] = FE::ReformatMsg(message.id, FE::RawView(text), 'x');
            return xml ? std::string(xml->View()) : std::string();
        },
        "Error creating xml input parameters.");
}

void MdeCommandLine::PrepareOutput()
{
    const std::size_t count = OutputCount();
    if (count == 0) {
        return;
    }
    // Counted over all output placeholders, so even one placeholder written twice fails.
    if (count > 1) {
        throw RunFailure{"Only one output parameter allowed in each import operation."};
    }
    for (int kind = 0; kind < static_cast<int>(kOutputs.size()); ++kind) {
        if (Count(kOutputs[static_cast<std::size_t>(kind)]) == 0) {
            continue;
        }
        // outputKind_ is the index of the single kind present, used by ReadBack to choose
        // decoding.
        outputKind_ = kind;
        // With exactly one occurrence, make runs once and outputPath_ is that occurrence's file.
        ReplaceEach(kOutputs[static_cast<std::size_t>(kind)], [this] {
            outputPath_ = NewTemporaryFile("Output");
            return outputPath_;
        });
        if (!outputPath_) {
            throw RunFailure{"Error creating metadata output parameter."};
        }
        return;
    }
}

void MdeCommandLine::Execute()
{
    const int seconds = TimeLimitSeconds();
    const std::vector<std::string> words = Words();
    Platform::ProgramRun run;
    run.words = words;
    run.ownProcessGroup = true; // what the program starts ends with it
    // The program gets the words as its argument vector; the time limit comes from
    // TimeLimitSeconds.
    const Platform::ChildOutcome outcome = Platform::RunProgram(run, std::chrono::seconds(seconds));
    if (!outcome.started) {
        const std::string line = "MDE failed to spawn process to execute command line <" + JoinWords(words) +
                                 ">. System error text is <" + outcome.startError + ">";
        syslog_printf("%s %s %d: %s", kSource, kRevision, __LINE__, line.c_str());
    } else if (outcome.timedOut) {
        const std::string line = "MDE ended command line <" + JoinWords(words) + "> at the time limit of " +
                                 std::to_string(seconds) + " seconds";
        syslog_printf("%s %s %d: %s", kSource, kRevision, __LINE__, line.c_str());
    }
    // Every outcome not counted as success gives the same text, whether or not a log line was
    // written above.
    if (!outcome.Succeeded()) {
        throw RunFailure{"Error performing command line."};
    }
}

MdeResult MdeCommandLine::ReadBack(std::string* produced)
{
    MdeResult result;
    bool unsupported = false;
    // An export passes no buffer, so its output file is neither checked nor read; the status file
    // is checked in both cases.
    CheckOutputSize(produced != nullptr ? outputPath_ : std::nullopt);
    CheckOutputSize(statusPath_);
    if (produced != nullptr && outputPath_) {
        // Kind 1 is "$OutUniBdy".
        if (outputKind_ == 1) {
            // UTF-16 little-endian, with its mark or without one: given its mark, the bytes are
            // decoded as a file of them is.
            std::string content;
            const int mark = DetectByteOrderMark(*outputPath_, content);
            // Any mark other than UTF-16 little-endian, such as UTF-8, leaves produced untouched
            // and marks the run unsupported.
            if (mark != BomUtf16LittleEndian && mark != BomNone) {
                unsupported = true;
            } else {
                *produced = "\xFF\xFE" + content;
            }
        } else {
            *produced = ReadBytes(*outputPath_);
        }
    }
    if (statusPath_) {
        // The status is read even when the output's encoding was refused, so its text comes before
        // the appended notice.
        result.text = StatusText(ReadBytes(*statusPath_));
    }
    if (unsupported) {
        result.code = 1;
        result.text += " - Unsupported unicode file encoding.";
    }
    return result;
}

MdeResult MdeCommandLine::RunImport(const MdeMessage* message, std::string& produced)
{
    try {
        if (HasInputs()) {
            // Input placeholders need a message with a tree to write from.
            if (message == nullptr || message->tree == nullptr) {
                throw RunFailure{"Empty message not allowed when using input parameters!"};
            }
            WriteInputs(*message);
        }
        PrepareOutput();
        Execute();
        return ReadBack(&produced);
    } catch (const RunFailure& failure) {
        return {2, failure.text};
    }
}

MdeResult MdeCommandLine::RunExport(const MdeMessage* message)
{
    try {
        if (message == nullptr || message->tree == nullptr) {
            throw RunFailure{"Empty message not allowed in MDE export!"};
        }
        // Output placeholders are refused before any input file is written or the program runs.
        if (OutputCount() > 0) {
            throw RunFailure{"Output parameters not allowed in MDE export!"};
        }
        if (HasInputs()) {
            WriteInputs(*message);
        }
        Execute();
        return ReadBack(nullptr);
    } catch (const RunFailure& failure) {
        return {2, failure.text};
    }
}

} // namespace TealProxy::Exchange
