#include "readmode/ReadModeOptions.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "proxy/ProxyContext.h"

namespace TealProxy::ReadMode {

namespace {

std::string ErrorText(const std::string& key)
{
    std::string text;
    ProxyFunctions::ProxyContext::GetErrorText(key, text);
    return text;
}

} // namespace

void ReadModeOptions::Fill()
{
    operationCaption = ErrorText("Operation");
    exerciseCaption = ErrorText("Exercise");
    fromCaption = ErrorText("from");
    SetNames = GetConfigBool(ConfigKeys::SetNames, true);
    ConvertCaptions = GetConfigBool(ConfigKeys::ConvertCaptions, true);
    ShowItems = GetConfigInt(ConfigKeys::ShowItems, 1);
}

} // namespace TealProxy::ReadMode
