/*
 * Builds the two download answers from one shared request. Both go through FormatMessageForFile
 * with the table of contents on, the 47001 header on binary output and no tree kept, and both
 * answer the context's file name unchanged.
 */
#include "proxy/output/DocumentDownload.h"

#include "proxy/ProxyContext.h"
#include "proxy/output/BinaryArmour.h"
#include "proxy/output/OutputFormat.h"
#include "proxy/output/SavedForm.h"

namespace TealProxy::ProxyFunctions {

namespace {

void FormatForDownload(ProxyContext& context, std::string format, std::string& fileName,
                       std::string& document)
{
    FormatRequest request;
    request.format = std::move(format);
    request.showToc = true;
    request.binaryWithHeader = true;
    request.keepTree = false;
    document = FormatMessageForFile(context, request);
    fileName = context.DocumentFileName();
}

} // namespace

// Only this download checks first for an open, non-empty document. The reference that check
// returns goes unused.
void GetDocumentFormattedByFilename(ProxyContext& context, std::string& fileName, std::string& document)
{
    // The download answers what a save of the document would: without one, its refusal.
    DocumentToWrite(context);
    FormatForDownload(context, FormatFromExtension(context.DocumentFileName(), true), fileName, document);
}

void GetDocumentWithEncodedBinaryContent(ProxyContext& context, std::string& fileName, std::string& document)
{
    FormatForDownload(context, "default", fileName, document);
    // Runs on the finished text, so the armour's own line feeds get carriage returns too.
    document = ToCrLfLineEnds(document);
}

} // namespace TealProxy::ProxyFunctions
