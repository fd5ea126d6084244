/*
 * Binds the validation, identification, conversion and binary type operation names to their
 * handlers in the operation table.
 */
#include "operations/OperationGroups.h"
#include "operations/conversion/ConvertOperation.h"
#include "operations/conversion/IdentifyOperations.h"
#include "operations/validation/ValidateOperations.h"

namespace TealProxy::Operations {

void RegisterValidationOperations(ProxyFunctions::OperationTable& table)
{
    using namespace ProxyFunctions;
    // Message, section and field validation all share the one ValidateMessage handler.
    table.Set("validateMessage", ValidateMessage);
    table.Set("validateSection", ValidateMessage);
    table.Set("validateField", ValidateMessage);
    table.Set("validateReadMode", ValidateReadMode);
    table.Set("identify", Identify);
    table.Set("convert", Convert);
    table.Set("locateFormattedMessage", LocateFormattedMessage);
    table.Set("isBinaryType", IsBinaryType);
}

} // namespace TealProxy::Operations
