/*
 * Claims the plan's sets only when the parser's pre-pass in Start found the plan usable. It builds
 * every plan section in one go from the parser's entries at the first COMPLAN set it meets; later
 * plan sets and amplifications are taken but add nothing.
 */
#include "readmode/handlers/ComPlanHandler.h"

namespace TealProxy::ReadMode {

bool ComPlanHandler::Accepts(const MtfNode* set)
{
    if (!parser_.usable()) {
        return false;
    }
    const std::string key = builder.document().GetSetKey(set->GetSetNumber());
    return key == "COMPLAN" || key == "FREQPLAN" || key == "CCTPRI";
}

bool ComPlanHandler::Continues(const MtfNode* set)
{
    return ReadModeBuilder::isAmplification(set) || Accepts(set);
}

bool ComPlanHandler::BeginSet(const MtfNode* set)
{
    if (!emitted_ && builder.document().GetSetKey(set->GetSetNumber()) == "COMPLAN") {
        emit();
        emitted_ = true;
    }
    return false;
}

void ComPlanHandler::emit()
{
    for (ComPlanEntry& entry : parser_.entries()) {
        Section& section = builder.newSection(entry.title, entry.id, "SET");
        for (const MtfNode* node : entry.fields) {
            if (std::unique_ptr<Field> field = builder.buildField(node)) {
                section.contents.push_back(std::move(field));
            }
        }
        // The matrix is moved out of the entry, which is why emitted_ lets emit run only once.
        if (entry.matrix) {
            section.contents.push_back(std::move(entry.matrix));
        }
        for (const MtfNode* node : entry.amplifications) {
            if (std::unique_ptr<Field> field = builder.buildField(node)) {
                // Each amplification field is shown under the heading the parser recorded from the
                // amplification set it came from.
                field->label = entry.amplificationLabel;
                section.contents.push_back(std::move(field));
            }
        }
        builder.closeSection();
    }
}

} // namespace TealProxy::ReadMode
