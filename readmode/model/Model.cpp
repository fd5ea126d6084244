/*
 * Gives the model nodes their accept methods and numbers table notes. Each accept hands its node
 * to the matching visitor callback. Message and Section wrap their children's walk in begin and
 * end calls, so a visitor sees a nested order.
 */
#include "readmode/model/Model.h"

namespace TealProxy::ReadMode {

void SectionBase::accept(Visitor& visitor) const
{
    for (const auto& child : children) {
        child->accept(visitor);
    }
}

void Message::accept(Visitor& visitor) const
{
    visitor.beginDocument(*this);
    SectionBase::accept(visitor);
    visitor.endDocument(*this);
}

void Section::accept(Visitor& visitor) const
{
    visitor.beginSection(*this);
    SectionBase::accept(visitor);
    // Subsections are visited before the section's own contents.
    for (const auto& content : contents) {
        content->accept(visitor);
    }
    visitor.endSection(*this);
}

void Field::accept(Visitor& visitor) const
{
    visitor.Field(*this);
}

void WideField::accept(Visitor& visitor) const
{
    visitor.WideField(*this);
}

void Table::accept(Visitor& visitor) const
{
    visitor.Table(*this);
}

std::string Table::addNote(const std::string& text)
{
    // With two notes already present, the next reference is "3)".
    std::string reference = std::to_string(notes.size() + 1) + ")";
    notes.push_back(TableNote{reference, text});
    return reference;
}

} // namespace TealProxy::ReadMode
