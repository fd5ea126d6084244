// One run of a configured exchange program: the operation's command line split into words, its
// placeholders replaced inside each word ("$User", "$MdeDir/", "$Temp", "$Status", the input files
// "$InBdy", "$InUniBdy", "$InMetaDataBdy", "$InXmlBdy" and one output file "$OutBdy", "$OutUniBdy"
// or "$OutXmlBdy"), the program run within the configured time limit, and the status and output
// files read back. A replacement never adds a word, so file names with blanks or quotes stay one
// argument. The placeholders are found once, in the configured text: text a replacement inserts
// (the MDE folder, the user's name, a file name) is never searched again. Every temporary file is created
// (0600, exclusive) in the given folder and deleted when the runner goes.
#pragma once

#include "formsengine/Engine.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::Exchange {

struct MdeResult
{
    int code = 0; // 0 done; 1 done, but the Unicode output had an unsupported encoding; 2 failed
    std::string text;
};

// The message handed to the program: its identification and parse tree, and for a VMF message its
// whole 47001 packet, which "$InBdy" and "$InMetaDataBdy" carry in place of the formatted text.
struct MdeMessage
{
    const Forms::Engine::MsgId& id;
    const Forms::Engine::MtfNode* tree;
    const std::string* packet = nullptr;
};

class MdeCommandLine
{
public:
    // Reads the operation's COMMAND_LINE and the MDE folder, and replaces the set-up placeholders.
    MdeCommandLine(const std::string& system, const std::string& operation, const std::string& userName,
                   std::filesystem::path tempFolder);
    MdeCommandLine(const MdeCommandLine&) = delete;
    MdeCommandLine& operator=(const MdeCommandLine&) = delete;
    ~MdeCommandLine();

    // message may be null (no parsed document); produced receives the output file's bytes as the
    // program wrote them ("$OutUniBdy" with its UTF-16 mark, which the program may leave out), to be
    // opened as a file of them is. The status file's text is decoded as a file's; one that is no
    // text raises error 50008 naming the status file and the line.
    MdeResult RunImport(const MdeMessage* message, std::string& produced);
    MdeResult RunExport(const MdeMessage* message);

    // The words as they stand now (for tests and the log).
    std::vector<std::string> Words() const;

private:
    // A piece of a word: configured text, or a placeholder not replaced yet.
    struct Piece
    {
        std::string text;
        bool placeholder = false;
    };
    using Producer = std::function<std::optional<std::string>()>;

    std::size_t Count(const std::string& placeholder) const;
    bool HasInputs() const;
    std::size_t OutputCount() const;
    // Replaces each occurrence, word by word, left to right, with what make gives. Stops (leaving
    // the rest as they are) when make gives nothing.
    void ReplaceEach(const std::string& placeholder, const Producer& make);
    // A new temporary file "MDE_<part>_XXXXXX" holding content, written through the descriptor
    // that created it; nothing when it cannot be created or written.
    std::optional<std::string> NewTemporaryFile(const std::string& part, std::string_view content = {});
    void WriteInputs(const MdeMessage& message);
    void PrepareOutput();
    void Execute();
    MdeResult ReadBack(std::string* produced);

    std::vector<std::vector<Piece>> words_;
    std::filesystem::path tempFolder_;
    std::vector<std::filesystem::path> files_;
    std::optional<std::string> statusPath_;
    std::optional<std::string> outputPath_;
    int outputKind_ = 0;
};

} // namespace TealProxy::Exchange
