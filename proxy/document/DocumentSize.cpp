/*
 * Keeps a document within a size bound read once from the configuration in MiB and held in bytes.
 * A document with a tree is sized by measuring its nodes, and that figure is cached in the
 * document's kept size; a document without a tree is sized by its text. Edits measure only the
 * sets they touch, before and after trying the new values, and move the kept size by the
 * difference. Opening a document or replacing its text measures it whole. KeepsDocumentSize tells
 * callers which operations leave the kept size valid.
 */
#include "proxy/document/DocumentSize.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"
#include "proxy/tree/NodeGuards.h"

#include <algorithm>
#include <array>
#include <memory>

namespace TealProxy {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;

// The operations that keep the size of the document's tree right: those that leave the tree as it
// was (one that parses a document without a tree replaces the tree, which forgets the size), and
// the edits that measure their own change.
constexpr std::array<std::string_view, 49> kKeepingOperations = {
    "GetMessageIdentification",
    "canDownloadMessage",
    "canLoadContents",
    "changeFieldValue",
    "copyElement",
    "doesFileExist",
    "expandPath",
    "exportConfigPackage",
    "exportUserTemplate",
    "generatePdf",
    "getAllSchemas",
    "getCustomModeView",
    "getDisplaySectionName",
    "getFieldDefaults",
    "getFieldProperties",
    "getFieldValue",
    "getHelpFile",
    "getHelpPath",
    "getHelpPlaceholderMessage",
    "getMDESetup",
    "getMatchingTemplates",
    "getMessageAsText",
    "getMessageIdentification",
    "getMessageKey",
    "getMessageTree",
    "getOptions",
    "getReadModeMessage",
    "getSchemaTemplates",
    "getSectionProperties",
    "getTemplateMetaData",
    "getUserTemplates",
    "getValidAlternatives",
    "hasMissingNoDataMarkers",
    "identify",
    "insertElement",
    "insertElements",
    "isBinaryType",
    "listFiles",
    "listFolders",
    "loadContents",
    "lookupFolder",
    "replaceAll",
    "searchInTree",
    "setFieldValue",
    "validateField",
    "validateMessage",
    "validateReadMode",
    "validateSection",
    "writeMessageToFile",
};

} // namespace

std::uint64_t MaxDocumentSize()
{
    // Cached on the first call, so later changes to the setting are not seen. A setting of zero or
    // below counts as 1, and the shift turns MiB into bytes: 5 gives 5 << 20 = 5242880.
    static const std::uint64_t most =
        static_cast<std::uint64_t>(
            std::max(1, TealConfig::GetConfigInt(ConfigKeys::MaxDocumentSize, ConfigKeys::kMaxDocumentSize)))
        << 20U;
    return most;
}

std::uint64_t MeasureNodes(const ProxyDocument& document, const MtfNode* first)
{
    // An empty tree measures 0 without asking the engine.
    return first != nullptr ? FE::MeasureMsg(document.GetMsgId(), first) : 0;
}

// Climbs from the node through its parents and returns the first set node found, which may be the
// node itself. If there is none, the node is returned, so the measured part is never null for a
// non-null node.
const MtfNode* ChangedPart(const MtfNode* node)
{
    for (const MtfNode* n = node; n != nullptr; n = n->parent) {
        if (n->GetType() == FE::kMtfSet) {
            return n;
        }
    }
    return node;
}

// Takes the vector by value so it can sort and deduplicate its own copy. Two fields of one set
// then name that set once and are not measured twice.
std::uint64_t MeasureParts(const ProxyDocument& document, std::vector<const MtfNode*> parts)
{
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    return FE::MeasureMsgParts(document.GetMsgId(), parts);
}

// With no tree the text length is the size. With a tree the cached figure is used, and the whole
// tree is measured only when no figure is kept yet.
std::uint64_t DocumentSize(ProxyDocument& document)
{
    if (document.Root() == nullptr) {
        return document.Message().TextSize();
    }
    std::optional<std::uint64_t>& kept = document.KeptSize();
    if (!kept) {
        kept = MeasureNodes(document, document.Root());
    }
    return *kept;
}

// The limit is shown in whole MiB, shifted back down from bytes.
void RefuseLargerDocument()
{
    ThrowProxyError(ErrorCode::kDocumentTooLarge, "it would be larger than Server/MaxDocumentSize allows (" +
                                                      std::to_string(MaxDocumentSize() >> 20U) + " MiB)");
}

void RequireDocumentSize(std::uint64_t size)
{
    if (size > MaxDocumentSize()) {
        RefuseLargerDocument();
    }
}

// before and after are the measured sizes of the changed parts. With size 1000, before 100 and
// after 150, changed is 1050. The min keeps the subtraction from wrapping when before exceeds
// size: with before 1200 it gives 0 + after. The new figure is stored even when the document
// shrinks, but only when there is a tree to keep it for.
void RequireChangedSize(ProxyDocument& document, std::uint64_t before, std::uint64_t after)
{
    const std::uint64_t size = DocumentSize(document);
    const std::uint64_t changed = size - std::min(before, size) + after;
    if (after > before) {
        RequireDocumentSize(changed); // a document never passes the bound by shrinking
    }
    if (document.Root() != nullptr) {
        document.KeptSize() = changed;
    }
}

// Measures the touched sets, sets each new text through a guard, measures again, then drops the
// guards before checking the bound. A failing check therefore throws with the old texts back in
// place.
void RequireValuesFit(ProxyDocument& document, const std::vector<std::pair<MtfNode*, std::string>>& values)
{
    std::vector<const MtfNode*> parts;
    parts.reserve(values.size());
    for (const auto& [field, value] : values) {
        parts.push_back(ChangedPart(field));
    }
    (void)DocumentSize(document); // measured as it is, should it not be known yet
    const std::uint64_t before = MeasureParts(document, parts);
    std::uint64_t after = 0;
    {
        std::vector<std::unique_ptr<TemporaryNodeText>> trial;
        trial.reserve(values.size());
        for (const auto& [field, value] : values) {
            trial.push_back(std::make_unique<TemporaryNodeText>(field, value));
        }
        after = MeasureParts(document, parts);
        // Popped one by one because a vector does not fix the order in which it destroys its
        // elements. Reverse order matters when a field is listed twice: the earliest guard, which
        // saw the original text, then runs last.
        while (!trial.empty()) {
            trial.pop_back(); // put back in the reverse order
        }
    }
    RequireChangedSize(document, before, after);
}

void RequireValueFits(ProxyDocument& document, MtfNode* field, const std::string& value)
{
    RequireValuesFit(document, {{field, value}});
}

// Always measures afresh rather than trusting a kept figure, and stores the result for the edits
// that follow.
void RequireOpenedDocumentSize(ProxyDocument& document)
{
    const std::uint64_t size =
        document.Root() != nullptr ? MeasureNodes(document, document.Root()) : document.Message().TextSize();
    RequireDocumentSize(size);
    if (document.Root() != nullptr) {
        document.KeptSize() = size;
    }
}

// Works out the size the text would have as the document's tree, without changing the document,
// and stores no kept size.
void RequireReplacingTextSize(ProxyDocument& document, const std::string& text)
{
    const FE::MsgId id = document.GetMsgId();
    FE::SharedMtfNode tree;
    try {
        // As the document parses its text when it next needs a tree: once, and once more with the
        // field descriptors corrected.
        auto [errors, parsed, kind, code] = FE::ParseMsg(id, 0, 0, 0, FE::RawView(text), false, false);
        tree = parsed;
        // The second parse runs only when the first gave no tree and reported a reparse error, and
        // never for text that starts as XML.
        if (!tree && HasReparseError(errors.Get()) && !StartsWithXmlMarker(text)) {
            tree = std::get<1>(FE::ParseMsg(id, 0, 0, 0, FE::RawView(text), true, false));
        }
    } catch (const FE::Exception&) {
        tree = {}; // no tree: the text is what the document holds
    }
    // With no tree, the raw text length is checked instead.
    RequireDocumentSize(tree ? MeasureNodes(document, tree.Get()) : text.size());
}

// A linear search over the 49 names; the match is exact and case-sensitive, so
// "GetMessageIdentification" and "getMessageIdentification" are listed as separate entries.
bool KeepsDocumentSize(std::string_view operation)
{
    return std::find(kKeepingOperations.begin(), kKeepingOperations.end(), operation) !=
           kKeepingOperations.end();
}

} // namespace TealProxy
