// Parser of ADatP-3 slash-delimited message text into a parse tree of one message type: sets cut at
// "//", fields at "/", free text to the end of its set, field groups, alternatives, composites,
// segments opened and closed by the set list, pseudo sets and unrecognised sets, field descriptors.
#pragma once

#include "base/mtf/MtfNode.h"
#include "formsengine/core/ErrorList.h"
#include "formsengine/core/TypeView.h"

#include <string_view>

namespace Forms::Engine {

struct ParseOutput
{
    MtfNodeList tree;
    ErrorRecs errors;
    NodeSpans spans;     // place of each set, field and group node in the text (text form only)
    int code = 0;        // kWillBePruned when surplus content was dropped
    bool failed = false; // strict descriptor or field count fault: no tree
};

struct ParseOptions
{
    bool correctDescriptors = false;
    int pn = 0; // > 0: the text holds occurrences of set pn or of the segment pn..epn only
    int epn = 0;
    bool spans = false; // fill ParseOutput::spans
};

ParseOutput ParseText(const TypeView& type, std::string_view text, const ParseOptions& options);

// Where the blanks (spaces and tabs, with lineEnds line ends too) and the characters nobody sees (a
// byte-order mark, a zero-width or a no-break space) from offset stop: a set's key may start there.
// Before a key they are no part of the set, as blanks are not: they would hide the set.
std::size_t SkipSetLead(std::string_view text, std::size_t offset, bool lineEnds);

// How far from `at` the characters that stand before a set's key but that no set holds reach:
// visible characters other than ASCII (a replacement character U+FFFD left by a converter, an emoji,
// a combining accent, a byte-order mark read in another code page such as "ï»¿"), with the blanks and
// the characters nobody sees among and after them, when one of the keys follows, at the end of the
// text or before "/". 0 when nothing such stands there: a line so begun holds a set the user wrote,
// which no reading may take for text around the message.
std::size_t StrayKeyLead(std::string_view text, std::size_t at, const std::vector<std::string>& keys);

// Where a message whose first line beginning with a set (FindFirstSetLine) is `first` begins, the
// sets right before it whose line holds a key behind such characters (StrayKeyLead) counted in: a
// set is right before another when only blanks stand between its "//" and the other.
std::size_t StartWithStraySets(std::string_view text, std::size_t first,
                               const std::vector<std::string>& keys);

// What the name of a set that no key of the message holds tells its user: "set NAME is not
// recognised", and when the name's last line holds one of the keys behind characters no set holds
// (StrayKeyLead), which characters stand before which key.
std::string UnrecognisedSetText(std::string_view name, const std::vector<std::string>& keys);

// Offset of the first line that begins (after its lead, SkipSetLead) with one of the keys followed
// by "/", or with one of the tableKeys (keys of columnar sets, written alone on their line) followed
// by the line's end (npos when none).
std::size_t FindFirstSetLine(std::string_view text, const std::vector<std::string>& keys,
                             const std::vector<std::string>& tableKeys = {});
// Where the lines from offset stop: before the first line holding only blanks, or at the end,
// without the blanks and line ends just before that point.
std::size_t EndBeforeEmptyLine(std::string_view text, std::size_t offset);

// The length of the descriptor with its colon that a field text of a set (line breaks removed)
// begins with, as the parser takes it: "DESC:" where DESC is one of the set's field descriptors,
// up to ten characters; 0 when the text begins with none. descriptorPosition, when given, receives
// the field position the descriptor names.
std::size_t LeadingDescriptor(const Cat::SetDef& def, std::string_view text,
                              int* descriptorPosition = nullptr);

// Keys that may begin a message of the type (set keys and pseudo set keys).
std::vector<std::string> KnownKeys(const TypeView& type);

} // namespace Forms::Engine
