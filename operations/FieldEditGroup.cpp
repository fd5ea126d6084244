/*
 * Binds each composite-field, search, value, property, default and alternative operation name to
 * its handler in the operation table, so callers reach a handler only through the exact string
 * given here.
 */
#include "operations/OperationGroups.h"
#include "operations/field/FieldEdits.h"

namespace TealProxy::Operations {

void RegisterFieldEditOperations(ProxyFunctions::OperationTable& table)
{
    table.Set("expandCompositeField", ExpandCompositeField);
    table.Set("collapseCompositeField", CollapseCompositeField);
    table.Set("searchInTree", SearchInTree);
    table.Set("replaceAll", ReplaceAll);
    table.Set("addDefaultVariable", AddDefaultVariable);
    // The name "setFieldValue" is served by SetFieldValueByNumber.
    table.Set("setFieldValue", SetFieldValueByNumber);
    table.Set("getFieldProperties", GetFieldProperties);
    table.Set("setFieldProperties", SetFieldProperties);
    table.Set("getSectionProperties", GetSectionProperties);
    table.Set("setSectionProperties", SetSectionProperties);
    table.Set("setMessageProperties", SetMessageProperties);
    table.Set("getFieldDefaults", GetFieldDefaults);
    table.Set("getFieldValue", GetFieldValue);
    table.Set("getValidAlternatives", GetValidAlternatives);
}

} // namespace TealProxy::Operations
