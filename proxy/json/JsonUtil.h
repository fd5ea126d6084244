// The JSON value every API operation reads its arguments from and builds its result in, and the
// member helpers through which handlers do so (missing arguments, defaults, code page, line ends).
#pragma once

#include "proxy/json/Base64.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace JsonUtil {

// Objects keep their members in the order they were added; a name may occur more than once and
// every lookup finds the first member of that name.
using Value = nlohmann::ordered_json;

// Deepest nesting of arrays and objects that Parse accepts.
inline constexpr int kMaxParseDepth = 256;

// Parse's refusal of a text: what() is the parser's own text; member names the member whose text
// was no UTF-8 ("message", "message[0].v"), "" where the text is no JSON elsewhere.
class ParseError : public std::invalid_argument
{
public:
    ParseError(const std::string& what, std::string member, std::string problem, int line = 0,
               std::size_t column = 0)
        : std::invalid_argument(what), member_(std::move(member)), problem_(std::move(problem)), line_(line),
          column_(column)
    {
    }
    const std::string& Member() const { return member_; }
    // What the text of that member is: "a lone surrogate escape (half of a character), which no
    // text holds"; "" when no member's text is to blame.
    const std::string& Problem() const { return problem_; }
    // Where in the member's text it stands, counted as the character rule counts (1 and up); 0
    // when no member's text is to blame.
    int Line() const { return line_; }
    std::size_t Column() const { return column_; }

private:
    std::string member_;
    std::string problem_;
    int line_;
    std::size_t column_;
};

// Parses a whole JSON text; any scalar, "null" included, is a valid text. Escaped surrogate pairs
// combine into one character; a lone surrogate, invalid UTF-8 or nesting deeper than
// kMaxParseDepth is rejected. Throws ParseError (a std::invalid_argument) for text that is not
// accepted.
Value Parse(std::string_view text);
// Parse's check alone, building no value: throws ParseError as Parse does.
void CheckParses(std::string_view text);

// The compact text of an object or an array; "" for any other kind. String bytes are written as
// they are (only '"', '\\' and control characters are escaped), so texts held in a code page
// other than UTF-8 survive until the result is converted as a whole.
std::string Write(const Value& value);
// Appends text as a JSON string: quoted, with '"', '\\' and control characters escaped (the
// short forms where JSON has them, \u00xx otherwise); other bytes, above 0x7f too, as they are.
void AppendQuoted(std::string_view text, std::string& out);
// (JsonQuoting.h writes the same form in place.)

enum class NodeKind
{
    Object,
    Array,
    String
};

// Appends a new empty child of that kind under that name (null name: an unnamed element, as in
// arrays) and returns it. The reference stays valid only until the next append to the same parent.
Value& AddNode(Value& parent, const char* name, NodeKind kind);

// The set helpers append and never replace: calling one twice with one name gives two members.
void SetString(Value& object, const std::string& name, const std::string& value);
void SetCString(Value& object, const char* name, const char* value);
void SetInt(Value& object, const char* name, int value);
void SetBool(Value& object, const char* name, bool value);

// Reading an operation's arguments follows one rule, here, for every handler: a required member
// that is missing, or a member whose value is of the wrong kind, fails the call with API error
// 50006 (an application error, answered with 472) whose cause names the member. Nothing is coerced:
// a text is a JSON string (null reads as ""), an int a JSON number (truncated towards zero, clamped
// to the int range), a bool a JSON boolean. Handlers read every argument before they change anything.

// The first member of that name. A missing member (or an object that is not an object) writes
// "Unable to find '<name>' in parent: <parentName>(@<file>:<line>)" to the program log and fails
// with 50006 naming the member ("<parentName>.<name>" when a parent name is given).
// parentName is the name under which the object sits in its own parent ("" at the top level).
Value& GetMember(Value& object, const std::string& name, const char* file, int line,
                 std::string_view parentName = {});
const Value& GetMemberConst(const Value& object, const std::string& name, const char* file, int line,
                            std::string_view parentName = {});

// Required members of one kind: missing or of another kind, 50006 naming the member.
std::string RequiredString(const Value& object, const std::string& name, const char* file, int line);
int RequiredInt(const Value& object, const std::string& name, const char* file, int line);
bool RequiredBool(const Value& object, const std::string& name, const char* file, int line);
const Value& RequiredArray(const Value& object, const std::string& name, const char* file, int line);
// An array whose every element is an object (each element's members are then read by name).
const Value& RequiredObjectArray(const Value& object, const std::string& name, const char* file, int line);

bool HasMember(const Value& object, const std::string& name);

// The member read by the rule above, or the default when it is absent or null (a null text reads
// as "", as AsString has it). A member of another kind fails with 50006 naming it.
bool GetBool(const Value& object, const std::string& name, bool defaultValue);
int GetInt(const Value& object, const std::string& name, int defaultValue);
// AsString of the member; an absent member gives the default as it is.
std::string GetString(const Value& object, const std::string& name, const std::string& defaultValue);

// The value as an argument named name (an array element is named by its array): a text, else
// 50006 naming it. A text is held to the character rule of every text the system takes in
// (TextConversion::FindRefusedCharacter): one holding a NUL, which the code page would cut it short
// at, or any other character no message text holds, fails with 50006 naming the argument, the
// character and where it stands ("newValue, character 3: the control character U+0085, which no
// text holds"), so no value, name or path is ever cut or kept with a character no reader opens.
// RequireText only checks the kind, for a handler that converts the text its own way.
std::string TextArgument(const Value& value, std::string_view name);
void RequireText(const Value& value, std::string_view name);
// The character rule above alone, for a UTF-8 text read otherwise.
void RequireTextCharacters(std::string_view utf8, std::string_view name);

// Fails the call with 50006 naming the argument: for the checks a handler makes beyond a member's
// kind (an element of the wrong kind, a value out of its range). With why, the cause is
// "<name>: <why>" and the argument name stands apart.
[[noreturn]] void ThrowBadArgument(std::string_view name);
[[noreturn]] void ThrowBadArgument(std::string_view name, std::string_view why);
// The same for a character of the argument's text that is refused: "<name>, character 3: <what>",
// with "line 2, " before the character past the first line.
[[noreturn]] void ThrowBadCharacter(std::string_view name, int line, std::size_t column,
                                    std::string_view what);

// null: ""; a string: its text; a number or a bool: its JSON text; an object or array: "".
// Converted from UTF-8 to the system default code page, then line ends normalised
// (TextConversion::NormaliseLineEnds, the rule of every text coming in).
std::string AsString(const Value& value);
// As AsString, but the UTF-8 bytes are kept as they are (only the line ends are normalised).
std::string AsStringUnchecked(const Value& value);

// True for a text holding both lines of the binary message armour.
bool IsBinaryMessageValue(const Value& value);
// Base64Decode of a string value's bytes; "" for any other kind.
std::string AsBase64Decoded(const Value& value);

} // namespace JsonUtil
