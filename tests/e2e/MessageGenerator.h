// Seeded generator of messages of every type the shipped definitions install, valid but for the
// values it says validation names: the message text a user could write, the values it holds field
// by field in document order, values to type into it after opening (texts that look like a field
// descriptor, "DESC:rest", which no written text can hold unambiguously), and what other programs
// put around the text (marks before it, other line ends, UTF-16). The same seed and type give the same
// message with every compiler and standard library (SeededDraw.h). A message that once lost a value is kept
// as a file (ReadMessageFile), since a change to the generator changes what a seed draws.
#pragma once

#include "formsengine/catalogue/Model.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace E2e {

// A field's value with its place, as the document's tree names it: "UNIT#2 field 1" (field 1 of
// the second UNIT set), "POSIT#1 field 2.3" (the third part of a composite field).
struct FieldValue
{
    std::string place;
    std::string value;
    bool operator==(const FieldValue&) const = default;
};
using FieldValues = std::vector<FieldValue>;

struct GeneratedMessage
{
    // A value typed into a field after the message opened: the field is the one of that set key and
    // occurrence (counted in document order from 0) with field number `field`.
    struct Typed
    {
        std::string set;
        int occurrence = 0;
        int field = 0;
        std::string value;
    };

    std::string type;     // the message identifier, "OPTASK COMMS"
    std::string baseline; // the package's baseline
    bool binary = false;  // a VMF type: opened as text with its template
    std::uint64_t seed = 0;
    std::string origin; // "seed 7", or "message file opgen-posit-colon.json" for a kept message
    std::string text;   // the message as written, sets one a line
    FieldValues values; // every non-empty value written, in document order
    std::vector<Typed> typed;
    // The fields validation names, by set and field number as it numbers them ("POSIT field 4"):
    // a value written behind the descriptor of a field given before it in its set
    // ("UNIT/FFG HALCYON/UNIT:DDG ALPHA//") stands where it is written, and is named where its
    // field's format does not take it; a VMF number with zeros in front is named too.
    std::vector<std::string> flagged;
    // Values a save writes otherwise, in their places: a VMF number with zeros in front ("007")
    // goes as its value ("7"); validation names it with that value, and a road may give either.
    FieldValues savedAs;
    // What a file, an upload and a paste of the message put before its first set: byte-order
    // marks and characters nobody sees, in UTF-8 ("" for none); the file's bytes are UTF-16
    // (little-endian, with its own mark) of the lead and the text where leadUtf16. Their lines
    // end in lineEnd: a line feed, CR LF or a lone carriage return.
    std::string lead;
    bool leadUtf16 = false;
    std::string lineEnd = "\n";
    std::string found; // of a message read from a file: what it once lost, and where
};

// A message kept in a file (JSON: type, baseline, binary, seed, found, text, values as [place,
// value] pairs, typed, and flagged, savedAs, lead, leadUtf16 and lineEnd where it has them), and
// the file of a message.
GeneratedMessage ReadMessageFile(const std::filesystem::path& file);
void WriteMessageFile(const GeneratedMessage& message, const std::filesystem::path& file);

// A character put into a value on a road that writes text, and what must become of it: a text the
// readers refuse is refused on every road that writes, with nothing changed; any other is saved and
// opens again as it was.
struct CharacterProbe
{
    std::string characterClass; // "C1 control", "astral", ...
    std::string json;           // how the JSON argument writes it (a surrogate escape as one)
    std::string utf8;           // the character(s) the value then holds ("" where the JSON is unreadable)
    bool held = true;           // a message text may hold it
    int position = 0;           // where in the value: 0 its start, 1 its middle, 2 its end
};

// A class of characters, with how a JSON argument writes each: the classes no reader opens, and
// those every message text may hold.
struct CharacterClass
{
    const char* name;
    std::vector<std::uint32_t> characters; // code points; escapes below where empty
    std::vector<std::pair<const char*, std::uint32_t>>
        escapes; // JSON escapes and what they stand for (0: nothing)
};
// Controls, C1 controls, non-characters, line and paragraph separators.
const std::vector<CharacterClass>& RefusedCharacterClasses();
// Astral characters, surrogate pairs written as escapes, combining marks, invisible characters.
const std::vector<CharacterClass>& HeldCharacterClasses();
// Escapes of lone surrogates, which no JSON reader takes.
const CharacterClass& LoneSurrogateEscapes();
// The UTF-8 bytes of a code point.
std::string Utf8Of(std::uint32_t c);

// The probes of one message, from its seed (a draw of its own: the message's draws stay as they
// were), for `roads` roads in turn, two for each: one of a class every reader refuses (controls,
// C1 controls, non-characters, line and paragraph separators) and one of a class a text holds
// (astral characters and surrogate pairs written as escapes, combining marks, invisible
// characters); and a lone surrogate escape, which no JSON reader takes, on a road drawn. Between
// them a message's probes hold every class.
std::vector<CharacterProbe> CharacterProbes(std::uint64_t seed, std::size_t roads);

class MessageGenerator
{
public:
    // Loads every package folder below dataFolder (the shipped definitions).
    explicit MessageGenerator(const std::string& dataFolder);

    // "BASELINE|TYPE" of every installed type, in a fixed order.
    const std::vector<std::string>& Types() const { return types_; }

    // A valid message of the type at that index of Types(), made from the seed.
    GeneratedMessage Generate(std::size_t type, std::uint64_t seed) const;

    // The room a field of a set of a message type ("OPGEN") has by the definitions of the first
    // package that installs the type: the most characters of its value, the most sets of that key
    // the message holds (the set or its segment repeated) and the most values of the field a set
    // holds (each 0 for no limit; 1 for a set or field that does not repeat).
    struct FieldRoom
    {
        int characters = 0;
        int sets = 0;
        int values = 1;
    };
    FieldRoom Room(const std::string& type, const std::string& set, int field) const;

    // A value that the format of field `field` (its number in the set's field list) of the set
    // with that key takes, made from the seed as a message's values are (often the shortest or
    // the longest); "" when the type has no such field.
    std::string FieldValue(std::size_t type, const std::string& setKey, int field, std::uint64_t seed) const;

private:
    std::vector<Forms::Engine::Cat::Package> packages_;
    std::vector<std::string> types_;
    std::vector<std::pair<std::size_t, std::string>> typeOf_; // package index, identifier
};

} // namespace E2e
