// Marks that printers and old tools put into message files without meaning a character of the
// message: a form feed on a line of its own between two sets (the page break of message traffic
// files) and ^Z (0x1A) as the file's last byte (the end-of-file mark DOS tools write). The reading
// of a file's bytes takes them for blanks before the characters are checked; a form feed or a ^Z
// anywhere else (inside a value, in the text around a message) is left for the check to refuse.
#pragma once

#include <string>
#include <string_view>

namespace TextConversion {

// The text with such marks made blanks, same length, every line in its place. A form feed stands
// between sets when its line holds only blanks and form feeds and the text before it, blank lines
// and other such lines left out, is nothing or ends with a set's "//". A carriage return ends a
// line here as a line feed does, so a text of any line ends is read alike.
std::string BlankPageMarks(std::string_view text);
std::u16string BlankPageMarks(std::u16string_view text);

} // namespace TextConversion
