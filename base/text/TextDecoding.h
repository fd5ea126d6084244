// Decoding the bytes of a text file whose encoding nobody named: only what can be decoded surely
// becomes text (in the default code page), everything else is refused with the problem and its
// line, so that no character is ever replaced or dropped on the way in.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace TextConversion {

// The bytes are no text this system can read surely; what() names the problem and its line.
class UndecodableText : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text of a file's bytes in the default code page:
// - a byte-order mark (UTF-8, UTF-16 or UTF-32, either byte order) is dropped and the rest decoded
//   by it;
// - without a mark, bytes holding NUL are UTF-16 when every NUL stands on the same side of its
//   two-byte unit (as the ASCII characters every message holds put them) and the units decode;
// - other bytes must be well-formed in the default code page (UTF-8 unless a setting names another);
// - byte-order marks and invisible characters before the first visible character are dropped
//   (WithoutInvisibleLead), so that the text starts where its first line does;
// - a form feed on a line of its own between sets and ^Z as the last character read as blanks
//   (BlankPageMarks);
// - line ends become line feeds (NormaliseLineEnds).
// Throws UndecodableText when the bytes are not well-formed in the encoding found, hold NUL or
// another character no text holds (CheckTextCharacters), or a character the default code page
// cannot hold.
std::string DecodeTextFile(std::string_view bytes);

// A character no message text holds, and where it stands.
struct RefusedCharacter
{
    int line = 1;           // line ends read as NormaliseLineEnds reads them
    std::size_t column = 1; // in characters, within its line
    std::string what;       // "the control character U+0085", "a NUL byte"
};

// The one character rule of every text the system takes in or writes: the first character of the
// UTF-8 text that no message text holds (NUL, a control character other than tab and the line ends
// such as a form feed, a vertical tab, 0x1A, DEL or NEL, a code point that is no character such as
// U+FFFE or U+FDD0, a line or paragraph separator, and bytes that are no UTF-8), or nothing. Every
// road that puts text into a document (a file, an upload, exchange output, a text or a value given
// over the API) refuses what it finds, so whatever the editor saves, it opens again.
std::optional<RefusedCharacter> FindRefusedCharacter(std::string_view utf8);

// Where the byte at offset stands in the UTF-8 text, counted as FindRefusedCharacter counts (its
// line, and its character within that line), with what is refused there.
RefusedCharacter RefusedAt(std::string_view utf8, std::size_t offset, std::string what);

// FindRefusedCharacter of a text held in the default code page.
std::optional<RefusedCharacter> FindRefusedCharacterInCodePage(std::string_view text);

// Throws UndecodableText "line <n>: <what>, which no text holds" when FindRefusedCharacter finds a
// character in the UTF-8 text: a text coming in is refused so rather than cut short at a NUL or read
// with a set hidden.
void CheckTextCharacters(std::string_view utf8);

// The one line-end rule of every text coming in: a run of carriage returns ending in a line feed
// (CR LF, and the CR CR LF of a CR LF text written again in text mode) is one line end, so is a line
// feed with one carriage return after it (LF CR), every other carriage return is one; each becomes a
// line feed.
std::string NormaliseLineEnds(std::string_view text);

// The UTF-8 text without the characters nobody sees that stand before its first visible one: more
// byte-order marks (a file marked twice), format characters such as the zero-width space U+200B
// and the word joiner U+2060, spaces other than the ASCII one (the no-break space U+00A0), and the
// line and paragraph separators. Before the first set of a message they would make its line no
// set. Blanks and line ends among them stay, so every line keeps its number.
std::string WithoutInvisibleLead(std::string_view utf8);

// The bytes of the character nobody sees (one that WithoutInvisibleLead drops) at `at` in a text of
// the default code page; 0 when a visible character, an ASCII blank or nothing stands there.
std::size_t InvisibleCharacterLength(std::string_view text, std::size_t at);

} // namespace TextConversion
