// Formatting the session's document: parse on demand, fallbacks, errors, and the two downloads.
#include "proxy/output/FormatMessage.h"

#include "proxy/output/BinaryArmour.h"
#include "proxy/output/DocumentDownload.h"
#include "proxy/output/tests/SessionFixture.h"

#include <gtest/gtest.h>

namespace TealProxy::Testing {
namespace {

using ProxyFunctions::FormatFlags;
using ProxyFunctions::FormatRequest;

// Runs FormatMessageAs on the fixture's context, with a fresh request and flags for each call.
class FormatMessage : public SessionFixture
{
protected:
    std::string Format(const std::string& format, bool keepTree = false)
    {
        FormatRequest request;
        request.format = format;
        request.keepTree = keepTree;
        FormatFlags flags;
        return ProxyFunctions::FormatMessageAs(Context(), request, flags);
    }
    int FormatError(const std::string& format)
    {
        return ErrorCodeOf([&] { Format(format); });
    }
};

// An opened document has a tree, so the text format rebuilds the message from it and stores it
// over the "stale" text; the 'x' code leaves the stored text alone.
TEST_F(FormatMessage, ParsedDocumentIsFormattedAndKeepsTheNewText)
{
    ProxyDocument& document = OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    ASSERT_NE(document.Root(), nullptr);
    document.ReplaceMessageText("stale");
    const std::string text = Format("text");
    EXPECT_NE(text.find("MSGID/OPGEN/"), std::string::npos) << text;
    EXPECT_EQ(document.Message().GetText(), text);
    EXPECT_EQ(Format("xml").rfind("<?xml", 0), 0u);
    EXPECT_EQ(document.Message().GetText(), text); // "xml" leaves the stored text alone
}

// A result that is present but empty is still stored and answered, not refused.
TEST_F(FormatMessage, AnEmptyTextIsAResult)
{
    ProxyDocument& document = OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    // A tree of one empty segment formats to no text at all.
    document.SetTree(
        Forms::Engine::SharedMtfNode(Forms::Engine::MtfNode::Create(Forms::Engine::kMtfSegment, 0, 0, 0)));
    ASSERT_NE(document.Root(), nullptr);
    EXPECT_EQ(Format("text"), "");
    EXPECT_EQ(document.Message().GetText(), "");
}

// SetDocument gives no tree, so each call parses; only keepTree leaves the parsed tree on the
// document.
TEST_F(FormatMessage, TreeIsKeptOnlyWhenAsked)
{
    ProxyDocument& document = SetDocument(Opgen(), ReadSample("opgen-valid.txt"));
    EXPECT_FALSE(Format("xml").empty());
    EXPECT_EQ(document.Root(), nullptr);
    EXPECT_FALSE(Format("xml", true).empty());
    EXPECT_NE(document.Root(), nullptr);
}

// "long" stores the engine's plain 'd' text before it builds the long version, which is why the
// stored text still equals the "text" result afterwards.
TEST_F(FormatMessage, LongAndTemplateFormats)
{
    ProxyDocument& document = OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    const std::string text = Format("text");
    // The long version names every field; the stored text stays the plain one.
    EXPECT_NE(Format("long").find("\nMSGID/MTF:OPGEN/STD:APP-11(C)/VER:CHANGE01/ORIG:CTF 471/"),
              std::string::npos);
    EXPECT_EQ(document.Message().GetText(), text);
    const std::string templateFile = Format("template");
    EXPECT_EQ(templateFile.rfind("<?xml", 0), 0u) << templateFile;
    EXPECT_NE(
        templateFile.find(R"(<id identifier="OPGEN" baseline="APP-11(C) CHANGE01" basicTemplate="OPGEN"/>)"),
        std::string::npos)
        << templateFile;
}

// Whether the parse throws or reports errors, "text" and "default" answer the stored text with its
// metadata, while the formats that need a tree fail.
TEST_F(FormatMessage, UnparsableDocumentFallsBackForTextFormatsOnly)
{
    FormsMetaDataMessage message = MessageOf("NOT A MESSAGE AT ALL\n");
    message.SetMetadata("AUTHOR", "X");
    SetDocument(Opgen(), "").SetMetaDataMessage(message);
    const std::string full = message.GetFullText(true);
    EXPECT_EQ(Format("text"), full);
    EXPECT_EQ(Format("default"), full);
    EXPECT_EQ(FormatError("xml"), 50007);
    EXPECT_EQ(FormatError("long"), 50007);
    EXPECT_EQ(FormatError("binary"), 50007);
}

// Every known name fails for want of a document. An unknown name fails earlier, at the lookup,
// with 50005.
TEST_F(FormatMessage, NothingOpenFailsEveryFormat)
{
    for (const char* format : {"default", "long", "text", "binary", "xml", "template", "custommodexml"}) {
        EXPECT_EQ(FormatError(format), 50007) << format;
    }
    EXPECT_EQ(FormatError("pdf"), 50005);
}

// A pending template's metadata is cleared before it answers, so AUTHOR does not appear. "long"
// falls back like "default", and "template" fails because there is no document.
TEST_F(FormatMessage, PendingTemplateAnswersItsTextWithoutMetadata)
{
    FormsMetaDataMessage message = MessageOf("SOME TEXT\n");
    message.SetMetadata("AUTHOR", "X");
    Context().CurrentTemplate() =
        std::make_shared<ProxyTemplate>(Forms::Engine::TemplateListHolder(), message);
    EXPECT_EQ(Format("default"), "SOME TEXT\n");
    EXPECT_EQ(Format("long"), "SOME TEXT\n");
    EXPECT_EQ(FormatError("xml"), 50007);
    EXPECT_EQ(FormatError("template"), 50007);
}

// The OPGEN type is not binary, so asking for its packet with a header is a bad argument.
TEST_F(FormatMessage, BinaryWithHeaderNeedsABinaryType)
{
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    FormatRequest request;
    request.format = "binary";
    request.binaryWithHeader = true;
    FormatFlags flags;
    EXPECT_EQ(ErrorCodeOf([&] { ProxyFunctions::FormatMessageAs(Context(), request, flags); }), 50006);
}

// The K051 sample is VMF, so ".tlx" and ".ad3" both give the armoured packet and ".vmf" gives the
// raw packet. Armouring the raw packet reproduces the ".tlx" download, which holds only because
// the same 47001 header is used each time.
TEST_F(FormatMessage, VmfDownloadDependsOnTheFileName)
{
    OpenDocument(K051(), ReadSample("k05.1-valid.txt"));
    std::string name;
    std::string document;

    Context().DocumentFileName() = "report.tlx";
    ProxyFunctions::GetDocumentFormattedByFilename(Context(), name, document);
    EXPECT_EQ(name, "report.tlx");
    ASSERT_EQ(document.rfind("-----BEGIN TEAL BINARY MESSAGE-----\n", 0), 0u) << document;
    // The end line is 33 characters long and nothing follows it.
    EXPECT_EQ(document.substr(document.size() - 33), "-----END TEAL BINARY MESSAGE-----");

    Context().DocumentFileName() = "report.vmf";
    std::string packet;
    ProxyFunctions::GetDocumentFormattedByFilename(Context(), name, packet);
    EXPECT_EQ(document, ProxyFunctions::ArmourBinaryMessage(packet));

    // A text name gives the armoured packet, as a save under that name writes it.
    Context().DocumentFileName() = "report.ad3";
    std::string text;
    ProxyFunctions::GetDocumentFormattedByFilename(Context(), name, text);
    EXPECT_EQ(text, document);

    // The e-mail form of the armour has carriage returns before its line feeds.
    ProxyFunctions::GetDocumentWithEncodedBinaryContent(Context(), name, document);
    EXPECT_NE(document.find("-----\r\n"), std::string::npos);
    // A doubled carriage return would mean the conversion ran on text that already had them.
    EXPECT_EQ(document.find("\r\r"), std::string::npos);
}

// The e-mail form needs no open document: a pending template's text is enough, and the context's
// file name is answered as set.
TEST_F(FormatMessage, EmailFormNeverDoublesCarriageReturns)
{
    Context().CurrentTemplate() =
        std::make_shared<ProxyTemplate>(Forms::Engine::TemplateListHolder(), MessageOf("A//\r\nB//\nC//\n"));
    Context().DocumentFileName() = "x.tlx";
    std::string name;
    std::string document;
    ProxyFunctions::GetDocumentWithEncodedBinaryContent(Context(), name, document);
    EXPECT_EQ(name, "x.tlx");
    // "A//\r\n" keeps its single carriage return, while the two bare line feeds get one each.
    EXPECT_EQ(document, "A//\r\nB//\r\nC//\r\n");
}

} // namespace
} // namespace TealProxy::Testing
