// Seeded generator of valid messages of every type the shipped definitions install: the message
// text a user could write, the values it holds in document order, and values to type into it after
// opening (texts that look like a field descriptor, "DESC:rest", which no written text can hold
// unambiguously). The same seed and type give the same message on every run and machine.
#pragma once

#include "formsengine/catalogue/Model.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace E2e {

struct GeneratedMessage
{
    // A value typed into a field after the message opened: the field is the one of that set key and
    // occurrence (counted in document order from 0) with field number `field`, the written value
    // values[index].
    struct Typed
    {
        std::string set;
        int occurrence = 0;
        int field = 0;
        std::string value;
        std::size_t index = 0;
    };

    std::string type;     // the message identifier, "OPTASK COMMS"
    std::string baseline; // the package's baseline
    bool binary = false;  // a VMF type: opened as text with its template
    std::uint64_t seed = 0;
    std::string text;                // the message as written, sets one a line
    std::vector<std::string> values; // every non-empty value written, in document order (composites whole)
    std::vector<Typed> typed;
};

class MessageGenerator
{
public:
    // Loads every package folder below dataFolder (the shipped definitions).
    explicit MessageGenerator(const std::string& dataFolder);

    // "BASELINE|TYPE" of every installed type, in a fixed order.
    const std::vector<std::string>& Types() const { return types_; }

    // A valid message of the type at that index of Types(), made from the seed.
    GeneratedMessage Generate(std::size_t type, std::uint64_t seed) const;

private:
    std::vector<Forms::Engine::Cat::Package> packages_;
    std::vector<std::string> types_;
    std::vector<std::pair<std::size_t, std::string>> typeOf_; // package index, identifier
};

} // namespace E2e
