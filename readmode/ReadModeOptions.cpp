/*
 * Fills the options for one call. The three captions come from DisplayText, then the two name
 * flags and ShowItems come from configuration, with true, true and 1 passed as their defaults.
 */
#include "readmode/ReadModeOptions.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "readmode/text/DisplayTexts.h"

using TealConfig::GetConfigBool;
using TealConfig::GetConfigInt;

namespace TealProxy::ReadMode {

void ReadModeOptions::Fill()
{
    operationCaption = DisplayText("Operation");
    exerciseCaption = DisplayText("Exercise");
    fromCaption = DisplayText("from");
    SetNames = GetConfigBool(ConfigKeys::SetNames, true);
    ConvertCaptions = GetConfigBool(ConfigKeys::ConvertCaptions, true);
    ShowItems = GetConfigInt(ConfigKeys::ShowItems, 1);
}

} // namespace TealProxy::ReadMode
