/*
 * Thin wrappers that forward to the forms engine's automatic package import and its in-progress
 * query.
 */
#include "WebServer/RunModes/PackageImport.h"

#include "formsengine/Engine.h"

namespace TealProxy {

void RunPackageAutoImport()
{
    Forms::Engine::AutoImportConfigurationPackages(nullptr);
}

bool PackageAutoImportRunning()
{
    return Forms::Engine::IsAutoImportInProgress();
}

} // namespace TealProxy
