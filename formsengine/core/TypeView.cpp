// Shared lookups on one message type.
#include "formsengine/core/TypeView.h"

namespace Forms::Engine {

TypeView::TypeView(std::shared_ptr<const Cat::Catalogue> cat, Cat::TypeRef type)
    : cat_(std::move(cat)), type_(type)
{
}

std::string TypeView::KeyOf(int setNumber) const
{
    // Numbers 1..Count are message entries and are tried first, then the message's pseudo entries,
    // and only then the fixed keys. So a pseudo entry numbered 996 is named by its own key rather
    // than "AMPN".
    if (setNumber >= 1 && setNumber <= Msg().Count()) {
        return Msg().Entry(setNumber).key;
    }
    if (const auto* p = Msg().Pseudo(setNumber)) {
        return p->key;
    }
    switch (setNumber) {
    case kAmpnSet:
        return "AMPN";
    case kNarrSet:
        return "NARR";
    case kRmksSet:
        return "RMKS";
    case kUnrecognisedSet:
        return "UNRECOG";
    default:
        return {};
    }
}

const Cat::SetDef* TypeView::SetOf(int setNumber) const
{
    // A numbered entry of another kind than Set, such as a segment start, has no definition and
    // does not fall back to a lookup by key.
    if (setNumber >= 1 && setNumber <= Msg().Count()) {
        const auto& e = Msg().Entry(setNumber);
        return e.kind == Cat::EntryKind::Set ? Pkg().FindSet(e.key) : nullptr;
    }
    std::string key = KeyOf(setNumber);
    // Pseudo and fixed numbers find the package set named by their key.
    return key.empty() ? nullptr : Pkg().FindSet(key);
}

const Cat::FieldEntry* TypeView::FieldOf(int setNumber, int fieldNumber) const
{
    const Cat::SetDef* s = SetOf(setNumber);
    if (!s || fieldNumber < 1 || fieldNumber > static_cast<int>(s->fields.size())) {
        return nullptr;
    }
    return &s->fields[static_cast<std::size_t>(fieldNumber - 1)];
}

int TypeView::PseudoNumber(const std::string& key) const
{
    for (const auto& p : Msg().pseudo) {
        // The unrecognised pseudo number is never returned, so an unrecognised key gives 0 like an
        // unknown one.
        if (p.key == key && p.number != kUnrecognisedSet) {
            return p.number;
        }
    }
    return 0;
}

bool TypeView::IsSegmentStart(int number) const
{
    return number >= 1 && number <= Msg().Count() && Msg().Entry(number).kind == Cat::EntryKind::Start;
}

TypeView RequireView(const MsgId& id)
{
    auto cat = Cat::CurrentCatalogue();
    // The snapshot moves into the view together with the type found in it, so the view keeps that
    // catalogue alive.
    Cat::TypeRef t = Cat::RequireType(*cat, id);
    return TypeView(std::move(cat), t);
}

} // namespace Forms::Engine
