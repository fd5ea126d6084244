/*
 * Maps engine progress step numbers to names and sends each report as a JSON object through the
 * context's Notify, passing its answer back to the engine.
 */
#include "proxy/ProgressSpinner.h"

#include "proxy/json/JsonUtil.h"
#include "proxy/ProxyContext.h"

namespace TealProxy::ProxyFunctions {

const char* ProgressStepName(int step)
{
    static constexpr const char* kNames[] = {"LoadFile",  "WriteData",  "Importing",     "Unpacking",
                                             "Analysing", "ExportFile", "FinaliseExport"};
    // Any step outside 0 to 6, negative ones included, gets the empty name, which is still sent as
    // the type.
    if (step < 0 || step >= static_cast<int>(std::size(kNames))) {
        return "";
    }
    return kNames[step];
}

bool BaseProgress::Report(const char* name, const char* text)
{
    JsonUtil::Value notification = JsonUtil::Value::object();
    if (name != nullptr) {
        JsonUtil::SetCString(notification, "type", name);
    }
    if (text != nullptr) {
        JsonUtil::SetCString(notification, "comm", text);
    }
    return context_.Notify(notification);
}

} // namespace TealProxy::ProxyFunctions
