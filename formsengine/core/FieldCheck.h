// Checks of one value against a format: characters, length, legal values, ranges, pattern.
#pragma once

#include "formsengine/catalogue/Model.h"

#include <string>
#include <vector>

namespace Forms::Engine {

struct CheckResult
{
    int error = 0;     // 0 valid, else 1 (field content) or 11 (component content)
    int component = 0; // failing component of a composite value
    std::string detail;
};

// The no-data marker "-" counts as valid here (mandatory checks handle it). Mask bits 4
// (characters, length, pattern) and 16 (legal values, ranges) choose the checks.
CheckResult CheckValue(const Cat::Package& pkg, const Cat::Format& format, const std::string& value,
                       int mask);

// Whether a character is allowed by a set of character bits.
bool CharAllowed(int charBits, unsigned char c);

// Human text of character bits ("A-Z 0-9 blank ...").
std::string DescribeChars(int charBits);

// Whether a value fits the format and legal values of an entry.
bool EntryAccepts(const Cat::Package& pkg, const Cat::FieldEntry& entry, const std::string& value);

// The entry a reader takes a value at a position of the set for: the one alternative there, else
// the first alternative whose format and legal values accept it, else the first alternative (null
// when the position has none). Its number in the set's field list goes into entryNumber.
const Cat::FieldEntry* EntryReadFor(const Cat::Package& pkg, const Cat::SetDef& def, int position,
                                    const std::string& value, int& entryNumber);

// Splits a composite value into its components by their fixed lengths in characters; the last one
// takes the rest.
std::vector<std::string> SplitComposite(const Cat::Package& pkg, const Cat::Format& format,
                                        const std::string& value);

} // namespace Forms::Engine
