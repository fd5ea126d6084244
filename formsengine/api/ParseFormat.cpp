// Public parse, format, reformat and long-form functions.
#include "formsengine/Engine.h"
#include "formsengine/core/TypeView.h"
#include "formsengine/text/InputKind.h"
#include "formsengine/text/TextFormatter.h"
#include "formsengine/text/TextParser.h"

namespace Forms::Engine {

std::tuple<SharedErrorCodeList, SharedMtfNode, char, int> ParseMsg(const MsgId& id, int parentSet, int pn,
                                                                   int epn, const RAW_T& text,
                                                                   bool correctDescriptors, bool isBinary)
{
    TypeView type = RequireView(id);
    ParsedAny out = ParseAny(type, text.View(), correctDescriptors, pn, epn, isBinary);
    // The error list is built from the parse errors with the tree and the type.
    SharedErrorCodeList errors(BuildErrorList(out.errors, out.tree.get(), &type));
    // The tree moves from the parse result into the shared holder, and the kind and code are
    // returned as the parse gave them.
    SharedMtfNode tree(out.tree.release());
    return {errors, tree, out.kind, out.code};
}

std::tuple<RawHolder, bool, bool> FormatMsg(const MsgId& id, const MtfNode* first, int mode, bool max69Lines,
                                            char format, const MtfNode* /*second*/,
                                            std::vector<std::string>* refused)
{
    TypeView type = RequireView(id);
    FormattedAny out = FormatAny(type, first, mode, max69Lines, format);
    // A null refused skips copying the values the formatter would not write.
    if (refused != nullptr) {
        *refused = out.refused;
    }
    // Returns the bytes, whether no-data markers were inserted and whether the message could not
    // be formatted.
    return {RawHolder(MakeRaw(out.bytes)), out.insertedNoData, out.notFormattable};
}

std::uint64_t MeasureMsg(const MsgId& id, const MtfNode* first)
{
    return MeasureText(RequireView(id), first);
}

std::uint64_t MeasureMsgParts(const MsgId& id, const std::vector<const MtfNode*>& parts)
{
    TypeView type = RequireView(id);
    std::uint64_t size = 0;
    for (const MtfNode* part : parts) {
        // Null parts count as zero: parts measuring 10, null and 5 give 15.
        size += part != nullptr ? MeasureTextOf(type, part) : 0;
    }
    return size;
}

RawHolder BuildLongVers(const MsgId& id, const RAW_T& formatted)
{
    TypeView type = RequireView(id);
    // Parses with descriptors corrected and no part numbers, then writes the tree again with
    // descriptors switched on.
    ParsedAny parsed = ParseAny(type, formatted.View(), true, 0, 0, false);
    FormatOptions options;
    options.descriptors = true;
    FormatOutput out = FormatText(type, parsed.tree.get(), options);
    return RawHolder(MakeRaw(out.text));
}

std::tuple<RawHolder, bool> ReformatMsg(const MsgId& id, const RAW_T& text, char format)
{
    TypeView type = RequireView(id);
    ParsedAny parsed = ParseAny(type, text.View(), true, 0, 0, false);
    // Unlike ParseMsg, which returns whatever tree it gets, a text that gives no tree is an error
    // here.
    if (!parsed.tree) {
        throw Exception(kCannotParse, "The text cannot be read as a " + id.identifier + " message",
                        id.identifier);
    }
    FormattedAny out = FormatAny(type, parsed.tree.get(), 0, false, format);
    if (out.notFormattable) {
        // A conversion that changed or dropped values would hand the user another message.
        std::string which;
        for (const std::string& value : out.refused) {
            // The refused values are joined with "; ", so {"a", "b"} gives "a; b".
            which += (which.empty() ? "" : "; ") + value;
        }
        throw Exception(kNotFormattable, "The message cannot be written in this form without changing it",
                        which);
    }
    bool emptyMandatory = false;
    for (const auto& e : parsed.errors) {
        // An empty mandatory field found while parsing sets the second result, just as inserted
        // no-data markers do.
        emptyMandatory = emptyMandatory || e.number == kErrMandatoryEmpty;
    }
    return {RawHolder(MakeRaw(out.bytes)), out.insertedNoData || emptyMandatory};
}

} // namespace Forms::Engine
