// Message texts from JSON arguments and files, and the four load operations.
#include "proxy/load/LoadOperations.h"

#include "base/text/CodePage.h"
#include "proxy/FileAccess.h"
#include "proxy/json/Base64.h"
#include "proxy/load/MessageArguments.h"
#include "proxy/load/MessageFile.h"
#include "proxy/load/TemplateArgs.h"
#include "proxy/output/DocumentDownload.h"
#include "proxy/output/tests/SessionFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using TextConversion::SetDefaultCodePage;

namespace TealProxy::Testing {
namespace {

namespace fs = std::filesystem;
using namespace ProxyFunctions;

// Every test here runs with ISO-8859-1 as the default code page, and UTF-8 is restored afterwards
// so later tests see the usual page.
class MessageTextRules : public ::testing::Test
{
protected:
    void SetUp() override { SetDefaultCodePage("ISO-8859-1"); }
    void TearDown() override { SetDefaultCodePage("UTF-8"); }
    // Passes both the whole argument object and its message member, since members such as unicode
    // are read from the object beside the message.
    static MessageText Read(const std::string& json)
    {
        const JsonUtil::Value args = JsonUtil::Parse(json);
        return MessageTextArgument(args, args["message"]);
    }
};

TEST_F(MessageTextRules, UnicodeXmlAndConversion)
{
    // By default a plain text is converted to the code page (é becomes the single byte 0xE9), and
    // CRLF becomes LF.
    EXPECT_EQ(Read(R"({"message":"A\u00e9\r\nB"})").text, "A\xe9\nB");
    // With unicode set to false the UTF-8 bytes are kept; with true they are converted to the code
    // page.
    EXPECT_EQ(Read(R"({"message":"A\u00e9","unicode":false})").text, "A\xc3\xa9");
    EXPECT_EQ(Read(R"({"message":"A\u00e9","unicode":true})").text, "A\xe9");
    // An XML text keeps its UTF-8 bytes unless unicode is true, unlike a plain text, which is
    // converted by default.
    EXPECT_EQ(Read(R"({"message":"<?xml version=\"1.0\"?><a>\u00e9</a>"})").text,
              "<?xml version=\"1.0\"?><a>\xc3\xa9</a>");
    EXPECT_EQ(Read(R"({"message":"<?xml version=\"1.0\"?><a>\u00e9</a>","unicode":true})").text,
              "<?xml version=\"1.0\"?><a>\xe9</a>");
    EXPECT_FALSE(Read(R"({"message":"X"})").isBinary);
}

// An armoured string becomes binary: its metadata block stays at the front of the text, and the
// decoded bytes follow at the end.
TEST_F(MessageTextRules, ArmouredStringGivesMetadataThenBytes)
{
    const MessageText message = Read(
        R"({"message":"#TEAL_METADATA\nAUTHOR=X\n#TEAL_METADATA\n-----BEGIN TEAL BINARY MESSAGE-----\nAP8=\n-----END TEAL BINARY MESSAGE-----"})");
    EXPECT_TRUE(message.isBinary);
    ASSERT_GE(message.text.size(), 2u);
    EXPECT_EQ(message.text.substr(message.text.size() - 2), std::string("\0\xff", 2));
    EXPECT_EQ(message.text.rfind("#TEAL_METADATA\nAUTHOR=X\n#TEAL_METADATA\n", 0), 0u) << message.text;
    std::string metadata;
    // A JSON string is decoded as Base64, while a value that is not a string gives an empty text.
    EXPECT_EQ(MessageTextFromJson(JsonUtil::Value("YWJj"), metadata), "abc");
    EXPECT_EQ(MessageTextFromJson(JsonUtil::Value(3), metadata), "");
}

// The template members are read either from a nested template object or from the top level.
// isBinaryWithHeader defaults to true when it is absent.
TEST(TemplateArguments, SourceSuffixAndVmfTest)
{
    TemplateArgs args = ReadTemplateArgs(JsonUtil::Parse(
        R"({"template":{"basicTemplate":"B","baseline":"L","identifier":"I","isBinaryWithHeader":false}})"));
    // Cause formats the three names as a quoted tuple, the same form the 50012 errors carry.
    EXPECT_EQ(args.Cause(), "('B', 'L', 'I')");
    EXPECT_TRUE(args.Given());
    EXPECT_FALSE(args.isBinaryWithHeader);
    args = ReadTemplateArgs(JsonUtil::Parse(R"({"basicTemplate":"B","baseline":"L","identifier":"I"})"));
    EXPECT_TRUE(args.Given());
    EXPECT_TRUE(args.isBinaryWithHeader);
    // A baseline given only in the nested object does not complete the members given at the top
    // level.
    args = ReadTemplateArgs(
        JsonUtil::Parse(R"({"template":{"baseline":"X"},"basicTemplate":"B","identifier":"I"})"));
    EXPECT_FALSE(args.Given()); // no baseline at the top level

    // The ":<suffix>" ending is dropped only when it matches the basic template, ignoring case.
    // "A:OPGEN:B" ends in B, so it is kept whole, and a name with no colon is unchanged.
    EXPECT_EQ(StripBasicTemplateSuffix("OPGEN:opgen", "OPGEN"), "OPGEN");
    EXPECT_EQ(StripBasicTemplateSuffix("A:OPGEN:B", "OPGEN"), "A:OPGEN:B");
    EXPECT_EQ(StripBasicTemplateSuffix("OPGEN", "OPGEN"), "OPGEN");

    // Named as writeMessageToFile writes a binary file, in any case.
    EXPECT_TRUE(IsVmfFile("/a/m.vmf"));
    EXPECT_TRUE(IsVmfFile("/a/M.VMF"));
    EXPECT_TRUE(IsVmfFile("/a/m.Bin"));
    // Only the file name's own extension counts, never a folder's.
    EXPECT_FALSE(IsVmfFile("/a.vmf/m"));
    EXPECT_FALSE(IsVmfFile("/a/m.tlx"));
}

// The size limit is inclusive, so a 10-byte file reads with a limit of 10 and fails with 9.
// Directories, missing paths, FIFOs and devices all fail with 50008 as well.
TEST(MessageFileRead, RegularFilesUpToTheLimitOnly)
{
    ProxyTest::ScratchFolder scratch;
    const fs::path file = scratch.Path() / "m.txt";
    std::ofstream(file) << "0123456789";
    EXPECT_EQ(ReadMessageFile(file.string(), 10), "0123456789");
    EXPECT_EQ(ErrorCodeOf([&] { ReadMessageFile(file.string(), 9); }), 50008);
    EXPECT_EQ(ErrorCodeOf([&] { ReadMessageFile(scratch.Path().string(), 100); }), 50008);
    EXPECT_EQ(ErrorCodeOf([&] { ReadMessageFile((scratch.Path() / "none").string(), 100); }), 50008);
    const fs::path fifo = scratch.Path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ErrorCodeOf([&] { ReadMessageFile(fifo.string(), 100); }), 50008); // and no hang
    EXPECT_EQ(ErrorCodeOf([&] { ReadMessageFile("/dev/zero", 100); }), 50008);
    // 64 << 20 is 67108864 bytes, which is 64 MiB.
    EXPECT_EQ(MessageFileSizeLimit(), 64u << 20U);
}

// Fixture for the JSON entry points, each of which takes the context and an argument string and
// returns a JSON reply.
class LoadOperations : public SessionFixture
{
protected:
    // Runs one load operation on the raw argument string and parses its reply.
    JsonUtil::Value Call(std::string (*handler)(ProxyContext&, const std::string&),
                         const std::string& arguments)
    {
        return JsonUtil::Parse(handler(Context(), arguments));
    }
    // JSON-encodes a text, quotes and escapes included, so it can be spliced into an argument
    // string.
    static std::string Quoted(const std::string& text) { return JsonUtil::Value(text).dump(); }
    // The packet a save of the valid K05.1 sample writes under a .vmf name.
    std::string ValidPacket()
    {
        OpenDocument(K051(), ReadSample("k05.1-valid.txt"));
        std::string name;
        std::string packet;
        // The .vmf name is what makes the download below produce a packet rather than text. The
        // name out-parameter is not used.
        Context().DocumentFileName() = "report.vmf";
        GetDocumentFormattedByFilename(Context(), name, packet);
        return packet;
    }
};

// LoadMessage names the document after its template entry with a ".tlx" ending.
TEST_F(LoadOperations, LoadMessageOpensAndNamesTheDocument)
{
    const JsonUtil::Value reply =
        Call(&LoadMessage, R"({"bestMatch":true,"message":)" + Quoted(ReadSample("opgen-valid.txt")) + "}");
    ASSERT_TRUE(Context().CurrentDocument()) << reply.dump();
    EXPECT_EQ(Context().DocumentFileName(), Context().CurrentDocument()->GetTemplateEntry().name + ".tlx");

    std::string cause;
    // An empty message fails with 50013 and cause "OpenMessage". Malformed JSON fails with 50006
    // and a cause that gives the parse position.
    EXPECT_EQ(ErrorCodeOf([&] { LoadMessage(Context(), R"({"bestMatch":true,"message":""})"); }, &cause),
              50013);
    EXPECT_EQ(cause, "OpenMessage");
    EXPECT_EQ(ErrorCodeOf([&] { LoadMessage(Context(), "{"); }, &cause), 50006);
    EXPECT_EQ(cause, "the arguments are not JSON (error at line 1, column 2)");
    EXPECT_THROW(LoadMessage(Context(), R"({"message":"X"})"), std::exception); // bestMatch missing
}

// A nested template with an empty baseline is not taken as a named template, so identification
// runs and asks for a template. Full names at the top level open the document directly.
TEST_F(LoadOperations, TemplateWithEmptyBaselineOpensByIdentification)
{
    const JsonUtil::Value reply = Call(
        &LoadMessage,
        R"({"bestMatch":false,"template":{"basicTemplate":"OPGEN","baseline":"","identifier":"OPGEN"},"message":)" +
            Quoted(ReadSample("opgen-valid.txt")) + "}");
    EXPECT_EQ(reply["selectTemplate"], true) << reply.dump();
    const JsonUtil::Value named = Call(
        &LoadMessage,
        R"({"bestMatch":false,"basicTemplate":"OPGEN","baseline":"APP-11(C) CHANGE01","identifier":"OPGEN","message":)" +
            Quoted(ReadSample("opgen-valid.txt")) + "}");
    EXPECT_FALSE(named.contains("selectTemplate")) << named.dump();
    EXPECT_TRUE(Context().CurrentDocument());
}

// A "file" member is read relative to the home folder and sets both the file name and the full
// path. Without it, the uploaded document's path and name are used instead.
TEST_F(LoadOperations, FromFileAndFromTheUploadedDocument)
{
    std::ofstream(folder_ / "order.txt") << ReadSample("opgen-valid.txt");
    Call(&LoadMessageFromFile, R"({"file":"order.txt","bestMatch":true,"importFile":false})");
    ASSERT_TRUE(Context().CurrentDocument());
    EXPECT_EQ(Context().DocumentFileName(), "order.txt");
    EXPECT_EQ(Context().DocumentPath(), (folder_ / "order.txt").string());

    Context().UploadedDocumentName() = "upload.tlx";
    std::ofstream(folder_ / "tempUpload") << ReadSample("optask-comms-valid.txt");
    Context().UploadedDocumentPath() = (folder_ / "tempUpload").string();
    Call(&LoadMessageFromFile, R"({"bestMatch":true,"importFile":false})");
    ASSERT_TRUE(Context().CurrentDocument());
    EXPECT_EQ(Context().CurrentDocument()->GetMsgId().identifier, "OPTASK COMMS");
    EXPECT_EQ(Context().DocumentFileName(), "upload.tlx");

    std::string cause;
    EXPECT_EQ(ErrorCodeOf([&] {
                  LoadMessageFromFile(Context(),
                                      R"({"file":"none.txt","bestMatch":true,"importFile":false})");
              }),
              50008);
    // Arguments that are not JSON fail with 50006 before any file is read.
    EXPECT_EQ(ErrorCodeOf([&] { LoadMessageFromFile(Context(), "nope"); }, &cause), 50006);
    EXPECT_EQ(cause, "the arguments are not JSON (error at line 1, column 2)");

    // With limited file access nothing outside the home folder is read, whichever member climbs out.
    const FileAccessPolicy saved = GetFileAccessPolicy();
    // A copy of the saved policy, limited to folder_, so the original can be restored at the end.
    FileAccessPolicy limited = saved;
    limited.limited = true;
    limited.roots = {folder_};
    SetFileAccessPolicy(limited);
    std::ofstream(folder_.parent_path() / "outside.txt") << ReadSample("opgen-valid.txt");
    // Climbing out is refused with 50028 whether the ".." is in the file member or in the path
    // member.
    for (const char* arguments :
         {R"({"file":"../outside.txt","bestMatch":true,"importFile":false})",
          R"({"path":"..","file":"outside.txt","bestMatch":true,"importFile":false})"}) {
        EXPECT_EQ(ErrorCodeOf([&] { LoadMessageFromFile(Context(), arguments); }), 50028) << arguments;
    }
    std::filesystem::remove(folder_.parent_path() / "outside.txt");
    // Restores the earlier policy so the limit does not carry over into other tests.
    SetFileAccessPolicy(saved);
}

// The same packet is written under three names and also uploaded under two. Every case must open
// K05.1 as a binary message.
TEST_F(LoadOperations, APacketHasItsHeaderTakenApartWhateverItsName)
{
    const std::string packet = ValidPacket();
    ASSERT_FALSE(packet.empty());
    std::ofstream(folder_ / "report.vmf", std::ios::binary) << packet;
    std::ofstream(folder_ / "report.txt", std::ios::binary) << packet;
    std::ofstream(folder_ / "report.BIN", std::ios::binary) << packet;

    const struct
    {
        const char* file;     // read from the home folder; empty: the uploaded document
        const char* uploaded; // the uploaded document's name
    } cases[] = {
        {"report.vmf", ""}, {"report.txt", ""}, {"report.BIN", ""}, {"", "upload.vmf"}, {"", "upload.tlx"}};
    for (const auto& c : cases) {
        const std::string label = std::string(c.file) + c.uploaded;
        // Clears the current document so that each case is a fresh open and not a reparse or an
        // import.
        Context().CurrentDocument().reset();
        Context().UploadedDocumentName() = c.uploaded;
        std::ofstream(folder_ / "tempUpload", std::ios::binary) << packet;
        Context().UploadedDocumentPath() = (folder_ / "tempUpload").string();
        // With a file name the file is read from the home folder; with an empty one only the
        // uploaded document is read.
        const std::string arguments =
            *c.file != '\0'
                ? R"({"file":")" + std::string(c.file) + R"(","bestMatch":true,"importFile":false})"
                : std::string(R"({"bestMatch":true,"importFile":false})");
        LoadMessageFromFile(Context(), arguments);
        const std::shared_ptr<ProxyDocument>& document = Context().CurrentDocument();
        ASSERT_TRUE(document) << label;
        EXPECT_EQ(document->GetMsgId().identifier, "K05.1") << label;
        // The application header is taken apart and kept, leaving the user data as the message
        // text, whatever the file's name.
        EXPECT_TRUE(document->Message().IsBinary()) << label;
        // Once the header is removed, the text left is shorter than the whole packet.
        EXPECT_LT(document->Message().GetText().size(), packet.size()) << label;
    }
}

// A Base64 packet between the armour markers opens as binary. The lines before and after it become
// TextBefore and TextAfter, without their line ends.
TEST_F(LoadOperations, ArmouredFileKeepsTheTextAroundIt)
{
    // A real packet, so that the open succeeds: a failed open leaves the texts as they were.
    const std::string packet = ValidPacket();
    ASSERT_FALSE(packet.empty());
    const std::string armour =
        Base64Encode(reinterpret_cast<const unsigned char*>(packet.data()), packet.size());
    std::ofstream(folder_ / "m.txt") << "HEAD\n-----BEGIN TEAL BINARY MESSAGE-----\n"
                                     << armour << "\n-----END TEAL BINARY MESSAGE-----\nTAIL";
    Call(&LoadMessageFromFile, R"({"file":"m.txt","bestMatch":true,"importFile":false})");
    ASSERT_TRUE(Context().CurrentDocument());
    EXPECT_EQ(Context().CurrentDocument()->GetMsgId().identifier, "K05.1");
    EXPECT_EQ(Context().TextBefore(), "HEAD");
    EXPECT_EQ(Context().TextAfter(), "TAIL");
}

// An empty argument object reparses in place and keeps the same document object. Reparsing with
// resetCache and emptyMandatoryFields even keeps the same root node, and its reply is only
// readOnly.
TEST_F(LoadOperations, ReparseVariants)
{
    Call(&LoadMessage, R"({"bestMatch":true,"message":)" + Quoted(ReadSample("opgen-valid.txt")) + "}");
    const std::shared_ptr<ProxyDocument> kept = Context().CurrentDocument();
    ProxyDocument* document = kept.get();
    ASSERT_NE(document, nullptr);
    Call(&ReparseMessage, "{}");
    EXPECT_EQ(Context().CurrentDocument().get(), document);

    MtfNode* tree = document->Root();
    const JsonUtil::Value reply = Call(&ReparseMessage, R"({"resetCache":true,"emptyMandatoryFields":true})");
    EXPECT_EQ(reply.dump(), R"({"readOnly":false})");
    EXPECT_EQ(document->Root(), tree);

    // bestMatch runs identification again, so the document is replaced by a new one.
    Call(&ReparseMessage, R"({"bestMatch":true})"); // reidentified: a new document
    EXPECT_NE(Context().CurrentDocument().get(), document);
    std::string cause;
    EXPECT_EQ(ErrorCodeOf([&] { ReparseMessage(Context(), "{"); }, &cause), 50006);
    EXPECT_EQ(cause, "the arguments are not JSON (error at line 1, column 2)");
}

// A pending template is set up first, so each reparse below shows whether bestMatch was taken as a
// choice.
TEST_F(LoadOperations, ReparseTakesBestMatchOnlyAsABoolean)
{
    const JsonUtil::Value pending =
        Call(&LoadMessage, R"({"bestMatch":false,"message":)" + Quoted(ReadSample("opgen-valid.txt")) + "}");
    ASSERT_EQ(pending["selectTemplate"], true) << pending.dump();
    ASSERT_FALSE(Context().CurrentDocument());
    // Present but not a boolean: neither a choice nor the configured default.
    const JsonUtil::Value reply = Call(&ReparseMessage, R"({"bestMatch":"yes"})");
    EXPECT_EQ(reply["selectTemplate"], true) << reply.dump();
    EXPECT_FALSE(Context().CurrentDocument());
    // Absent: the configured default (the best template) opens the document.
    Call(&ReparseMessage, "{}");
    EXPECT_TRUE(Context().CurrentDocument());
}

// With nothing open, the revert is a no-op that still returns "{}". With a document open, it
// restores the text as it was when parsed and drops the tree, so Root becomes null.
TEST_F(LoadOperations, RevertRestoresTheTextBeforeParsing)
{
    EXPECT_EQ(RevertChangesMadeDuringParsing(Context(), ""), "{}");
    const std::string text = ReadSample("opgen-descriptors.txt");
    Call(&LoadMessage, R"({"bestMatch":true,"message":)" + Quoted(text) + "}");
    ASSERT_TRUE(Context().CurrentDocument());
    Context().CurrentDocument()->ReplaceMessageText("CHANGED SINCE PARSING");
    EXPECT_EQ(RevertChangesMadeDuringParsing(Context(), ""), "{}");
    EXPECT_EQ(Context().CurrentDocument()->Root(), nullptr);
    EXPECT_EQ(Context().CurrentDocument()->Message().GetText(), text);
}

} // namespace
} // namespace TealProxy::Testing
