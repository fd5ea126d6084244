// Form dispatch of parsing and formatting.
#include "formsengine/text/InputKind.h"

#include "base/engine/EngineException.h"
#include "formsengine/text/TextFormatter.h"
#include "formsengine/text/TextReadBack.h"
#include "formsengine/vmf/VmfCodec.h"
#include "formsengine/xml/XmlForm.h"

namespace Forms::Engine {

namespace {

[[noreturn]] void Unusable(const TypeView& type)
{
    throw Exception(kCannotParse, "The text cannot be read as a " + type.Msg().identifier + " message",
                    type.Msg().identifier);
}

// VMF text form: the first non-blank token is a set key of the type followed by "/".
bool LooksLikeSetText(const TypeView& type, std::string_view input)
{
    return FindFirstSetLine(input, KnownKeys(type)) != std::string_view::npos;
}

} // namespace

bool IsXmlText(std::string_view input)
{
    std::size_t p = 0;
    // Skips a UTF-8 byte order mark, then blanks and line ends. p never passes input.size(), so
    // compare() cannot throw and reports no match at the end. For "\xEF\xBB\xBF \n<?xml", p
    // reaches 5 and the test succeeds.
    if (input.substr(0, 3) == "\xEF\xBB\xBF") {
        p = 3;
    }
    while (p < input.size() &&
           (input[p] == ' ' || input[p] == '\n' || input[p] == '\r' || input[p] == '\t')) {
        ++p;
    }
    return input.compare(p, 5, "<?xml") == 0;
}

ParsedAny ParseAny(const TypeView& type, std::string_view input, bool correctDescriptors, int pn, int epn,
                   bool isBinary, bool spans)
{
    if (input.empty()) {
        Unusable(type);
    }
    ParsedAny out;
    // Checked before the binary test, so XML text is recognised for binary types too, but an
    // explicit isBinary flag sends even XML-looking bytes to the VMF decoder.
    if (!isBinary && IsXmlText(input)) {
        // Only the ParseOutput part is assigned, so kind keeps its own value until set just below.
        static_cast<ParseOutput&>(out) = ParseXml(type, input);
        out.kind = 'x';
        return out;
    }
    // For a binary type, input that has a line starting with one of the type's set keys is still
    // read as text; any other input of a binary type is decoded as VMF.
    if (isBinary || (type.IsBinary() && !LooksLikeSetText(type, input))) {
        static_cast<ParseOutput&>(out) = DecodeVmf(type, input);
        out.kind = 'b';
        return out;
    }
    ParseOptions options;
    options.correctDescriptors = correctDescriptors;
    options.pn = pn;
    options.epn = epn;
    options.spans = spans;
    static_cast<ParseOutput&>(out) = ParseText(type, input, options);
    out.kind = 't';
    return out;
}

FormattedAny FormatAny(const TypeView& type, const MtfNode* first, int mode, bool max69Lines, char format)
{
    FormattedAny out;
    // XML is chosen for any type; refused entries from the XML formatter alone mark the result as
    // not formattable.
    if (format == 'x') {
        out.bytes = FormatXml(type, first, mode == 4, &out.refused);
        out.notFormattable = !out.refused.empty();
        return out;
    }
    // 'd' and 'b' mean VMF only for binary types; for other types they fall through to the text
    // formatter.
    if (type.IsBinary() && (format == 'd' || format == 'b')) {
        VmfEncoded enc = EncodeVmf(type, first);
        out.bytes = std::move(enc.bytes);
        out.notFormattable = !enc.ok;
        out.refused = std::move(enc.refused);
        return out;
    }
    FormatOptions options;
    options.max69Lines = max69Lines;
    FormatOutput text = FormatText(type, first, options);
    // Counts the formatter's own refusals first, so any entry the read-back check adds afterwards
    // sets notFormattable: 2 before and 3 after gives true.
    const std::size_t named = text.refused.size();
    CheckTextReadsBack(type, first, text.text, text.refused);
    out.bytes = std::move(text.text);
    out.insertedNoData = text.insertedNoData;
    out.notFormattable = text.notFormattable || text.refused.size() != named;
    out.refused = std::move(text.refused);
    return out;
}

} // namespace Forms::Engine
