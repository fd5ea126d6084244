/*
 * Keeps the builder's section stack and its texts. Sections open on a stack; closing one drops it
 * when empty, attaches it to the enclosing open section, or, at the top, numbers it with its whole
 * subtree and appends it to the message. Captions are converted once per text through a cache, and
 * headings prefer the document's custom section name over the converted set name.
 */
#include "readmode/parser/ReadModeBuilder.h"

#include "proxy/definition/TextCase.h"
#include "readmode/text/Captions.h"

namespace TealProxy::ReadMode {

namespace {

bool HasLowerCaseLetter(const std::string& text)
{
    // Text that differs from its upper-case form has a lower-case letter; such a title is kept as
    // written, and an all-capital one is converted.
    return UpperText(text) != text;
}

// Numbers the section and, recursively, its subsections.
void Number(Section& section, const std::string& number, int level)
{
    section.number = number;
    section.level = level;
    int position = 0;
    for (auto& child : section.children) {
        // The second child of section 3 becomes 3.2 at level 2, and its first child becomes 3.2.1.
        Number(static_cast<Section&>(*child), number + "." + std::to_string(++position), level + 1);
    }
}

} // namespace

ReadModeBuilder::ReadModeBuilder(MsgDefHelper& document, const ReadModeOptions& options)
    : document_(document), options_(options)
{
    std::string title = document_.GetTitle();
    message_.msgName = HasLowerCaseLetter(title) ? title : convertCaption(title);
}

Section& ReadModeBuilder::newSection(const std::string& heading, const std::string& id,
                                     const std::string& kind)
{
    openSections_.push_back(std::make_unique<Section>(heading, id, kind));
    return *openSections_.back();
}

void ReadModeBuilder::closeSection()
{
    if (openSections_.empty()) {
        return;
    }
    std::unique_ptr<Section> section = std::move(openSections_.back());
    openSections_.pop_back();
    // An empty section is dropped before it takes a number, so top numbers run without gaps.
    if (section->children.empty() && section->contents.empty()) {
        return;
    }
    if (openSections_.empty()) {
        // Nested sections get their numbers here too, when their top ancestor closes.
        Number(*section, std::to_string(nextTopNumber_++), 1);
        message_.children.push_back(std::move(section));
    } else {
        openSections_.back()->children.push_back(std::move(section));
    }
}

bool ReadModeBuilder::isAmplification(const MtfNode* node)
{
    return node && node->GetType() == Forms::Engine::kMtfSet && node->GetSetNumber() == kAmpnSetId;
}

bool ReadModeBuilder::isNarrative(const MtfNode* node)
{
    return node && node->GetType() == Forms::Engine::kMtfSet && node->GetSetNumber() == kNarrSetId;
}

bool ReadModeBuilder::isEmptyValue(const std::string& text) const
{
    // The no-data marker counts as empty only when it is the whole one-character value.
    return text.empty() || (text.size() == 1 && text[0] == document_.GetNoDataMarker()) || text == "&nbsp;";
}

std::string ReadModeBuilder::convertCaption(const std::string& text) const
{
    // Captions repeat with every set of a kind; each text is converted once.
    auto [cached, added] = captionCache_.try_emplace(text);
    if (added) {
        cached->second = ReadMode::convertCaption(text, options_.ConvertCaptions);
    }
    return cached->second;
}

std::string ReadModeBuilder::setHeading(const MtfNode* set) const
{
    const int setNumber = set->GetSetNumber();
    // An unrecognised set that has a name uses that name as its heading, ahead of any custom name.
    if (setNumber == kUnrecognisedSetId && !set->GetName().empty()) {
        return convertCaption(set->GetName());
    }
    std::string custom = document_.DisplaySectionName(setNumber, set);
    if (!custom.empty()) {
        return custom;
    }
    return convertCaption(document_.GetSetName(setNumber, options_.SetNames));
}

std::string ReadModeBuilder::segmentHeading(const MtfNode* segment) const
{
    std::string custom = document_.DisplaySectionName(segment->GetSetNumber(), segment);
    if (!custom.empty()) {
        return custom;
    }
    return convertCaption(document_.GetSetLongName(segment->GetSetNumber(), options_.SetNames));
}

} // namespace TealProxy::ReadMode
