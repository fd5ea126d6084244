// Fills the fields of a tree with the default values that the template and the definition
// prescribe: empty fields only, or every field when forced. The constructor does the whole walk.
#pragma once

#include "base/mtf/MtfVisitor.h"

namespace TealProxy {

class MsgDefValues;

class ApplyDefaultValues final : public Forms::Engine::MtfVisitor
{
public:
    // A field (each sub-field of a composite on its own) that has no text, or any field when force
    // is set, takes its default when the default is not empty; an empty default never clears.
    ApplyDefaultValues(MsgDefValues& document, Forms::Engine::MtfTree& tree, bool force);

    void VisitField(Forms::Engine::MtfNode* field) override;

private:
    void Fill(Forms::Engine::MtfNode* field);

    MsgDefValues& document_;
    bool force_;
};

} // namespace TealProxy
