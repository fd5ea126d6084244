// Display names of sets and segments: custom section-name patterns of the template owner ("%2v"
// takes the value of field 2 of the node, "%1d" the text the definition prescribes for position 1)
// and the names of general-text sets, taken from their fixed text indicator.
#pragma once

#include "base/engine/EngineRecords.h"
#include "base/mtf/MtfNode.h"
#include "base/mtf/MtfTemplateSettings.h"

#include <map>
#include <string>

namespace TealProxy {

class IFieldValueManager;

class SectionNameTable
{
public:
    struct Entry
    {
        int setNumber = 0;
        std::string text;
    };

    explicit SectionNameTable(IFieldValueManager* owner) : owner_(owner) {}

    // Every "GENTEXT" entry n of the set list gets the pattern "%1d" and, as its general-text name,
    // that pattern formatted without a node.
    void NumberGeneralTexts(const Forms::Engine::MESSAGE_DEFINITION_T& definition);
    // The template's custom section names (settings without a name leave entries as they are).
    void LoadCustomNames(const std::map<int, Forms::Engine::MtfSetSettings>& settings);

    // Stores the pattern (an empty one erases) and formats it; formatting stops at the first
    // definition placeholder that gives no text, leaving it and the rest unreplaced.
    std::string SetCustomName(int setNumber, const std::string& pattern, const Forms::Engine::MtfNode* node);
    // Custom pattern, else general-text name, formatted for the node; "" when there is neither.
    std::string DisplayName(int setNumber, const Forms::Engine::MtfNode* node);
    // DisplayName without a node (ghost entries).
    std::string NameForId(int setNumber);
    // Formats a pattern; an empty value replaces its placeholder with nothing.
    std::string FormatPattern(int setNumber, const std::string& pattern, const Forms::Engine::MtfNode* node);
    // The n-th field value of a set node (group members count one by one; a composite gives its
    // sub-field texts joined); a segment asks its first child.
    static std::string FieldValueOfNode(const Forms::Engine::MtfNode* node, int n);

    const std::map<int, Entry>& CustomNames() const { return customNames_; }
    const std::map<int, Entry>& GeneralTextNames() const { return generalTextNames_; }

private:
    std::string Format(int setNumber, const std::string& pattern, const Forms::Engine::MtfNode* node,
                       bool storing);

    IFieldValueManager* owner_;
    std::map<int, Entry> customNames_;
    std::map<int, Entry> generalTextNames_;
};

} // namespace TealProxy
