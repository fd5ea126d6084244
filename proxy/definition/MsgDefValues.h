// The values a document's definition prescribes: fixed values, the definition's and the template's
// defaults, variables, section names made from values, and the alternatives a field's value allows.
// Built on the definition lookups (MsgDefLookups.h); one document and one thread at a time.
#pragma once

#include "proxy/definition/FieldValueManager.h"
#include "proxy/definition/MsgDefLookups.h"
#include "proxy/definition/SectionNameTable.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace TealProxy {

// The children of "DefaultVariables/DefaultValues" in the store's order: name and text value. A
// store that cannot be read is logged and taken as having no default variables.
std::vector<std::pair<std::string, std::string>> ConfiguredVariables();

class MsgDefValues : public MsgDefLookups, public IFieldValueManager
{
public:
    // variables: the document's variables, owned by the caller and outliving this view (may be
    // null). noDefaults: a template document's view, which fills in no defaults or variables.
    MsgDefValues(TemplateEntryHolder templateEntry, const VariableMap* variables, bool noDefaults);
    ~MsgDefValues() override;

    bool NoDefaults() const { return noDefaults_; }
    // A template document opened again as a plain message stops being one.
    void SetNoDefaults(bool noDefaults) { noDefaults_ = noDefaults; }
    SectionNameTable& SectionNames() { return sectionNames_; }
    Forms::Engine::SchemaReference GetSchemaReference();

    // ---- Section names ----
    std::string DisplaySectionName(int setNumber, const MtfNode* node);

    // ---- Prescribed values, defaults and variables ----
    std::string GetFieldValueText(int setNumber, int fieldNumber, int position, int component) override;
    std::string GetNodeValueText(const MtfNode* node, int position, int component) override;
    std::string ResolveVariable(const std::string& name) const;
    bool GetTemplateDefault(int setNumber, int fieldNumber, std::string& out, int component) const;
    bool GetDefinitionDefault(int setNumber, int position, int fieldNumber, int component,
                              std::string& out) const;
    void DropDefinitionDefault(int setNumber, int position, int fieldNumber, bool keep);
    std::string DefaultValueForNode(const MtfNode* node);
    void FillNewFieldText(MtfNode* node, int setNumber, int position, int fieldNumber,
                          const std::string& setKey);
    void CopyReusedValue(MtfNode* node, int setNumber, int fieldNumber, const MtfNode* reuseSource) const;
    // One alternative of a field position: its 0-based index among the entries of the position and
    // its entry number in the set's definition.
    struct Alternative
    {
        int index;
        int fieldNumber;
    };
    // The alternatives of the position at which entry fieldNumber of the set stands that the
    // template does not hide, in definition order; empty when the set or the entry is unknown.
    // The entries a field of that entry may change to, and those GetValidAlternatives tries.
    std::vector<Alternative> GetAlternatives(int setNumber, int fieldNumber) const;
    // 0-based indices of the alternatives of the node's position (GetAlternatives) that the engine
    // accepts for the node's value. The node's field number is always restored.
    std::vector<int> GetValidAlternatives(MtfNode* field);
    std::vector<std::string> GetDefaultVariables() const;

protected:
    bool noDefaults_;

private:
    using DefaultKey = std::tuple<std::string, int, int>;

    std::string LookupValueText(int setNumber, int fieldNumber, int position, int component,
                                const std::string& setKey) const;
    std::string ResolveConfiguredValue(const std::string& value) const;

    SectionNameTable sectionNames_;
    std::map<DefaultKey, std::string> definitionDefaults_;
    const VariableMap* variables_;
};

} // namespace TealProxy
