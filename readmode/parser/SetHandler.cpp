/*
 * Opens a run's "SET" section through the builder for its first set, records each later set of the
 * run as a continuation with its own heading, and closes the section when the run ends.
 */
#include "readmode/parser/SetHandler.h"

namespace TealProxy::ReadMode {

void SetHandlerBase::openOrContinue(ReadModeBuilder& builder, const MtfNode* set)
{
    if (openSection) {
        continued = true;
        continuedHeading = builder.setHeading(set);
        return;
    }
    openSection = &builder.newSection(builder.setHeading(set), Forms::Engine::NodeIdText(set), "SET");
    openSection->unrecognised = set->GetSetNumber() == kUnrecognisedSetId;
}

void SetHandlerBase::closeOpenSection(ReadModeBuilder& builder)
{
    if (openSection) {
        builder.closeSection();
    }
    openSection = nullptr;
    continued = false;
}

} // namespace TealProxy::ReadMode
