/*
 * Registers the PDF generation handler in the given operation table under the operation name
 * "generatePdf".
 */
#include "readmode/ReadModeGroups.h"
#include "readmode/pdf/PdfGeneration.h"

namespace TealProxy::ReadMode {

void RegisterPdfOperations(ProxyFunctions::OperationTable& table)
{
    table.Set("generatePdf", GeneratePdf);
}

} // namespace TealProxy::ReadMode
