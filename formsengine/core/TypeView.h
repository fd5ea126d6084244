// One message type of a catalogue snapshot with the lookups the parser, formatter and validator
// share: set definitions by definition number, field entries, formats.
#pragma once

#include "formsengine/catalogue/Catalogue.h"

#include <memory>
#include <string>
#include <vector>

namespace Forms::Engine {

constexpr int kUnrecognisedSet = 995;
constexpr int kAmpnSet = 996;
constexpr int kNarrSet = 997;
constexpr int kRmksSet = 998;

class TypeView
{
public:
    TypeView(std::shared_ptr<const Cat::Catalogue> cat, Cat::TypeRef type);

    const Cat::Package& Pkg() const { return *type_.package; }
    const Cat::MessageDef& Msg() const { return *type_.message; }
    const Cat::TypeRef& Ref() const { return type_; }
    bool IsBinary() const { return type_.package->IsBinary(); }
    MsgId Id() const { return type_.Id(); }

    // Key written for a set number: the entry's key, the pseudo key or "" when unknown.
    std::string KeyOf(int setNumber) const;
    // Definition of the set a set number stands for (pseudo sets included), null when none.
    const Cat::SetDef* SetOf(int setNumber) const;
    const Cat::FieldEntry* FieldOf(int setNumber, int fieldNumber) const;
    const Cat::Format* FormatOf(const Cat::FieldEntry& f) const { return Pkg().FindFormat(f.format); }
    // Pseudo set number of a key (996 AMPN ...) when the message takes it, else 0.
    int PseudoNumber(const std::string& key) const;
    bool IsSegmentStart(int number) const;

private:
    std::shared_ptr<const Cat::Catalogue> cat_;
    Cat::TypeRef type_;
};

// The type a MsgId names in the current catalogue; throws Exception(kNotInstalled).
TypeView RequireView(const MsgId& id);

} // namespace Forms::Engine
