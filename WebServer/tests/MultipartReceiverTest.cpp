// The multipart receiver as the server feeds it: a body split into reads anywhere gives what the
// whole body gives, parts go to files that vanish unless taken, and bodies that end early or never
// close their part are refused.
#include "WebServer/Http/MultipartReceiver.h"

#include "WebServer/Common/HttpException.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace TealProxy::HttpServer;

// Every body below is built around the boundary XyZ, so a part opens at a line "--XyZ" and the
// body closes at a line "--XyZ--".
constexpr const char* kType = "multipart/form-data; boundary=XyZ";

// Each test gets its own scratch folder, which is where the receivers write their part files, and
// the folder is removed with all its contents afterwards, so FileCount sees only the files that
// test made.
class MultipartReceiverTest : public ::testing::Test
{
protected:
    MultipartReceiverTest() { folder_ = TestSupport::MakeScratchFolder("teal-multipart"); }
    ~MultipartReceiverTest() override { fs::remove_all(folder_); }

    // "name|content" of the upload, or "error <status>".
    std::string Outcome(const std::vector<std::string_view>& reads)
    {
        // A new receiver is made for each call and is fed the reads in order. Any HttpExceptImpl
        // from construction, Receive or Finish becomes "error <status>", so a split body that
        // fails differently from the whole body shows up as a different string.
        try {
            MultipartReceiver receiver(kType, folder_);
            for (const std::string_view bytes : reads) {
                receiver.Receive(bytes);
            }
            // The upload is a local, so the file it owns is gone once Outcome returns, which is
            // why the folder is empty after each case.
            const UploadedFile file = receiver.Finish();
            return file.fileName + "|" + TestSupport::ReadFile(file.content.Path());
        } catch (const HttpExceptImpl& error) {
            return "error " + std::to_string(error.status());
        }
    }
    // Counts only the entries directly inside folder_; the receiver's files are expected there.
    std::size_t FileCount() const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

TEST_F(MultipartReceiverTest, ASplitAnywhereGivesWhatTheWholeBodyGives)
{
    // The 300-byte line puts the first "--XyZ" of case three in the middle of a line rather than
    // at its start.
    const std::string longLine(300, 'p');
    const std::vector<std::pair<std::string, std::string>> cases{
        {"two parts, the last wins",
         "pre\r\n--XyZ\r\nContent-Disposition: form-data; filename=\"a.txt\"\r\n\r\none\r\n--XyZ\r\n"
         "Content-Disposition: form-data; filename=\"b.txt\"\r\n\r\nt\r\nwo\r\n--XyZ--\r\n"},
        {"delimiters that are content", "--XyZ\r\nContent-Disposition: form-data; filename=\"c.txt\"\r\n\r\n"
                                        "\r\n--XyZx\r\n--XyZ-\r\n--XyZ\r--\r\n--XyZ--\r\n"},
        {"a long preamble line that ends like a delimiter",
         longLine + "--XyZ\r\nbad\r\n\r\nno\r\n--XyZ--\r\n--XyZ\r\n\r\nyes\r\n--XyZ--\r\ntail"},
        {"no closing delimiter",
         "--XyZ\r\nContent-Disposition: form-data; filename=\"d.txt\"\r\n\r\nopen\r\n--XyZ--"},
        {"no delimiter line", "--XyZ \r\n\r\nx\r\n--XyZ--\r\n"},
    };
    // Each body is checked three ways against its one-read outcome: every two-read cut from 0 to
    // size, where the ends give an empty read, and then one byte per read.
    for (const auto& [what, body] : cases) {
        const std::string whole = Outcome({body});
        for (std::size_t cut = 0; cut <= body.size(); ++cut) {
            const std::string_view view(body);
            ASSERT_EQ(Outcome({view.substr(0, cut), view.substr(cut)}), whole) << what << ", cut at " << cut;
        }
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < body.size(); ++i) {
            bytes.push_back(std::string_view(body).substr(i, 1));
        }
        EXPECT_EQ(Outcome(bytes), whole) << what << ", a byte a read";
        // No part file is left behind by any outcome, and that includes the refused ones.
        EXPECT_EQ(FileCount(), 0u) << what;
    }
    // The second part replaces the first, and its CRLF inside "t\r\nwo" stays while the CRLF
    // before the delimiter is dropped.
    EXPECT_EQ(Outcome({cases[0].second}), "b.txt|t\r\nwo");
    // Lines that only begin like a delimiter ("--XyZx", "--XyZ-", "--XyZ\r") are kept as content.
    EXPECT_EQ(Outcome({cases[1].second}), "c.txt|\r\n--XyZx\r\n--XyZ-\r\n--XyZ\r--");
    // A part with no filename gives an empty fileName, and the earlier "--XyZ" after the p's
    // opened no part.
    EXPECT_EQ(Outcome({cases[2].second}), "|yes");
    // The body ends right after "--XyZ--" with no line end, and it is refused with 400.
    EXPECT_EQ(Outcome({cases[3].second}), "error 400");
    // "--XyZ " with a trailing space is not a delimiter line, so no part ever opens and the body
    // is refused.
    EXPECT_EQ(Outcome({cases[4].second}), "error 400");
}

TEST_F(MultipartReceiverTest, PartHeadersAreBounded)
{
    // The "X-Long: " prefix makes this header line longer than kMaxPartHeaders.
    const std::string header = "X-Long: " + std::string(MultipartReceiver::kMaxPartHeaders, 'h');
    EXPECT_EQ(Outcome({"--XyZ\r\n" + header + "\r\n\r\nx\r\n--XyZ--\r\n"}), "error 400");
    // The header has no line end here, so the over-long line is refused without a complete header.
    EXPECT_EQ(Outcome({"--XyZ\r\n", header}), "error 400"); // before its line ends
    EXPECT_EQ(FileCount(), 0u);
}

TEST_F(MultipartReceiverTest, TheReceivedFileGoesWithItsOwnerUnlessMoved)
{
    MultipartReceiver receiver(kType, folder_);
    receiver.Receive("--XyZ\r\n\r\ncontent\r\n--XyZ--\r\n");
    UploadedFile file = receiver.Finish();
    const fs::path kept = folder_ / "kept";
    // MoveTo takes the file out of the upload's hands: Path becomes empty, and the file at kept is
    // the one still counted.
    file.content.MoveTo(kept);
    EXPECT_TRUE(file.content.Path().empty());
    EXPECT_EQ(FileCount(), 1u);
    {
        // The second upload's file exists while dropped lives and is removed at the end of this
        // scope.
        MultipartReceiver other(kType, folder_);
        other.Receive("--XyZ\r\n\r\nnever taken\r\n--XyZ--\r\n");
        const UploadedFile dropped = other.Finish();
        EXPECT_EQ(FileCount(), 2u);
    }
    EXPECT_EQ(FileCount(), 1u);
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(MultipartReceiverTest, ReceivingReadsTheWholeBodyAndTellsABodyThatEndedEarly)
{
    // The "NEXT" added after the body shows whether the reader stopped at Content-Length. For
    // example, with a length of size - 2 the body ends at "--XyZ--" with no line end, which is the
    // refused case above.
    const std::string body = "--XyZ\r\n\r\nabc\r\n--XyZ--\r\n";
    const std::vector<std::tuple<std::string, std::string, unsigned long, bool, std::string>> cases{
        // what, content type, Content-Length, complete, outcome
        {"whole", kType, body.size(), true, "abc"},
        {"shorter than its length", kType, body.size() + 10, false, ""},
        {"longer than its length", kType, body.size() - 2, true, "error"},
        {"not multipart", "text/plain", body.size(), true, "error"},
    };
    for (const auto& [what, type, length, complete, outcome] : cases) {
        // A fresh stream for each case; with body.size() + 10 the stream runs out 6 bytes early,
        // so that case is incomplete and its outcome is not checked.
        std::istringstream in(body + "NEXT");
        const ReceivedUpload received = ReceiveUploadBody(in, length, type, folder_);
        EXPECT_EQ(received.complete, complete) << what;
        if (complete) {
            // A complete read consumes exactly length bytes, so "NEXT" stays unread.
            EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(length)) << what << ": the body was read";
        }
        // A refused body gives an error and no file; it still counts as complete.
        if (outcome == "error") {
            EXPECT_TRUE(received.error) << what;
            EXPECT_FALSE(received.file) << what;
        } else if (!outcome.empty()) {
            ASSERT_TRUE(received.file) << what;
            EXPECT_EQ(TestSupport::ReadFile(received.file->content.Path()), outcome);
        }
    }
    // Each case's file went with its ReceivedUpload at the end of its iteration.
    EXPECT_EQ(FileCount(), 0u);
}

} // namespace
