// Exception chains, error-source messages, the system-log output and the default error handler.
#include "base/errors/Exception.h"

#include "base/errors/ErrorHandler.h"
#include "base/log/SystemLog.h"
#include "base/log/tests/TestFolder.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using SystemLog::syslog_set_path;

namespace {

// Each test of this fixture sends the system log to its own file in a fresh folder, so Logged()
// sees only the lines that test wrote.
class ExceptionLogTest : public ::testing::Test
{
protected:
    void SetUp() override { syslog_set_path(folder_ / "teal.syslog"); }

    // The message parts of the system log's lines.
    std::vector<std::string> Logged() const
    {
        std::vector<std::string> messages;
        for (const std::string& line : logtest::ReadLines(folder_ / "teal.syslog")) {
            // Only the part after the first " : " is kept, and a line without one is kept whole.
            const auto cut = line.find(" : ");
            messages.push_back(cut == std::string::npos ? line : line.substr(cut + 3));
        }
        return messages;
    }

    logtest::TestFolder folder_;
};

TEST_F(ExceptionLogTest, DefaultExceptionHasNoErrorAndLogsNothing)
{
    const TEAL::Exception none;
    EXPECT_STREQ("No error", none.what());
    EXPECT_EQ(nullptr, none.Head());
    // Log() with no head writes nothing, so the log file gets no lines.
    none.Log();
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ExceptionLogTest, ChainLogsOldestFirstAlsoFromACopyThatOutlivesTheOriginal)
{
    // The copy is the only object that outlives the block; through the shared head it keeps all
    // three records alive.
    std::optional<TEAL::Exception> copy;
    {
        // Context texts that die with this block: records must own copies.
        std::string file = "ConfigLoader";
        std::string revision = "$Revision: 1.4 $";
        const TEAL::Exception inner(TEAL::ExceptionContext(file.c_str(), revision.c_str(), 10), "innermost");
        const TEAL::Exception middle(TEAL_CONTEXT("Config", "$Revision: 1.7 $", 20),
                                     TEAL::ErrnoErrorSource(ENOENT), "cannot read", inner);
        TEAL::Exception outer(TEAL_CONTEXT("ConfigKey", "$Revision: 1.2 $", 30), "outer", middle);
        copy = outer;
        // Overwriting the texts after the records were built shows that each record copied them:
        // the expected lines still have the original file and revision.
        file.assign(file.size(), 'x');
        revision.assign(revision.size(), 'x');
    }
    EXPECT_STREQ("outer", copy->what());
    copy->Log();
    const std::vector<std::string> expected = {
        "ConfigLoader $Revision: 1.4 $ 10: innermost",
        "Config $Revision: 1.7 $ 20: cannot read: No such file or directory",
        "ConfigKey $Revision: 1.2 $ 30: outer",
    };
    EXPECT_EQ(expected, Logged());
}

TEST_F(ExceptionLogTest, AddInfoAnnotatesOnlyTheExceptionItIsCalledOn)
{
    const TEAL::Exception original(TEAL_CONTEXT("ReadFile", "$Revision: 1.2 $", 30), "Unable to read");
    TEAL::Exception annotated = original;
    // A null file text is stored as absent and logged as "(null)".
    annotated.AddInfo(TEAL_CONTEXT(nullptr, "$Revision: 1.6 $", 74), "Failed to reset current directory");

    EXPECT_STREQ("Unable to read", original.what());
    EXPECT_STREQ("Failed to reset current directory", annotated.what());
    // Copying an exception shares its chain, so the annotated copy's second record is the same
    // object the original still heads.
    EXPECT_EQ(original.Head(), annotated.Head()->Next()); // the old head is shared, not copied
    annotated.Log();
    const std::vector<std::string> expected = {
        "ReadFile $Revision: 1.2 $ 30: Unable to read",
        "(null) $Revision: 1.6 $ 74: Failed to reset current directory",
    };
    EXPECT_EQ(expected, Logged());
}

TEST(ExceptionTest, SourceMessageComposition)
{
    struct Case
    {
        std::string message;
        TEAL::ErrorSource source;
        std::string expected;
    };
    // The cases cover each branch of ComposeSourceMessage and Win32ErrorText: both parts present,
    // an empty message, no source, named codes and a code with no known name.
    const Case cases[] = {
        {"open failed", TEAL::ErrnoErrorSource(EACCES), "open failed: Permission denied"},
        {"", TEAL::ErrnoErrorSource(EACCES), "Permission denied"},
        {"no source", TEAL::ErrorSource{}, "no source"},
        {"", TEAL::Win32ErrorSource(0x80004001U), "WinError 0x80004001 (E_NOTIMPL)"},
        {"", TEAL::Win32ErrorSource(0x800B0001U), "WinError 0x800B0001 (TRUST_E_PROVIDER_UNKNOWN)"},
        {"call", TEAL::Win32ErrorSource(0x80010105U), "call: WinError 0x80010105 (RPC_E_SERVERFAULT)"},
        {"", TEAL::Win32ErrorSource(0x1234ABCDU), "WinError 0x1234ABCD"},
    };
    for (const Case& c : cases) {
        const TEAL::Exception e(TEAL_CONTEXT("F", "R", 1), c.source, c.message);
        EXPECT_EQ(c.expected, e.what()) << c.expected;
        EXPECT_EQ(c.source.tag, e.Head()->Source().tag);
        EXPECT_EQ(c.source.code, e.Head()->Source().code);
    }
    // When a description is given, the names list is skipped and the description, trailing CR LF
    // included, is appended as it stands.
    EXPECT_EQ("WinError 0x00000005 : Access is denied.\r\n",
              TEAL::Win32ErrorText(5, "Access is denied.\r\n"));
    // The unsigned code is stored in the int field by static_cast, bit for bit.
    EXPECT_EQ(static_cast<int>(0x80004001U), TEAL::Win32ErrorSource(0x80004001U).code);
}

TEST(ExceptionTest, KindsAreCaughtApartAndByTheirBase)
{
    // Handlers are tried in order; the two kinds with no handler of their own fall through to the
    // Exception one, so distinct tag types give distinct catch targets.
    const auto kindOf = [](const std::function<void()>& raise) -> std::string {
        try {
            raise();
        } catch (const TEAL::IOException&) {
            return "io";
        } catch (const TEAL::NotFoundException&) {
            return "notfound";
        } catch (const TEAL::Exception& e) {
            return std::string("base:") + e.what();
        }
        return "none";
    };
    EXPECT_EQ("io", kindOf([] { throw TEAL::IOException(TEAL_CONTEXT("F", "R", 1), "m"); }));
    EXPECT_EQ("notfound", kindOf([] { throw TEAL::NotFoundException(TEAL_CONTEXT("F", "R", 1), "m"); }));
    EXPECT_EQ("base:perm",
              kindOf([] { throw TEAL::PermissionException(TEAL_CONTEXT("F", "R", 1), "perm"); }));
    EXPECT_EQ("base:type",
              kindOf([] { throw Forms::WrongTypeException(TEAL_CONTEXT("F", "R", 1), "type"); }));

    // what() is virtual in std::exception, so a handler for the standard base still gets the
    // chain's message.
    try {
        throw TEAL::NotFoundException(TEAL_CONTEXT("F", "R", 1), "as std");
    } catch (const std::exception& e) {
        EXPECT_STREQ("as std", e.what());
    }
}

TEST_F(ExceptionLogTest, DefaultHandlerWritesTheReportAsItStandsAndThrows)
{
    ErrorHandler::DefaultErrorHandler handler;
    ErrorHandler::IErrorHandler& reporter = handler;

    // The expected lines show "%d" and "%" passed through untouched, so reports are not used as
    // format strings, and "Line:" before each number.
    reporter.Log(TEAL_CONTEXT("Pdf", "$Revision: 1.3 $", 7), "plain %d report");
    reporter.LogSource("Pdf", "render()", 8, "source report");
    EXPECT_THROW(reporter.LogAndThrow(TEAL_CONTEXT("Pdf", "$Revision: 1.3 $", 9), "first"), TEAL::Exception);

    std::optional<TEAL::Exception> caught;
    try {
        std::string file = "File";
        std::string revision = "$Revision: 1.4 $";
        try {
            reporter.LogSourceAndThrow(file.c_str(), revision.c_str(), 12, "50% done");
        } catch (...) {
            // These writes run during unwinding, before the outer handler copies the exception, so
            // the checks below read texts the record owns.
            file.assign(file.size(), 'x'); // the thrown record keeps copies of the texts
            revision.assign(revision.size(), 'x');
            throw;
        }
    } catch (const TEAL::Exception& e) {
        caught = e;
    }
    ASSERT_TRUE(caught.has_value());
    EXPECT_STREQ("50% done", caught->what());
    EXPECT_STREQ("File", caught->Head()->File());
    EXPECT_STREQ("$Revision: 1.4 $", caught->Head()->Revision());
    // The handler throws a single record with no inner chain.
    EXPECT_EQ(nullptr, caught->Head()->Next());

    const std::vector<std::string> expected = {
        "Pdf $Revision: 1.3 $ Line: 7: plain %d report",
        "Pdf render() Line: 8: source report",
        "Pdf $Revision: 1.3 $ Line: 9: first",
        "File $Revision: 1.4 $ Line: 12: 50% done",
    };
    EXPECT_EQ(expected, Logged());
}

} // namespace
