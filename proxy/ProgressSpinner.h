// Progress reports of long forms-engine operations, sent to the browser as small JSON
// notifications ({"type": step name, "comm": text}) ahead of the call's answer.
#pragma once

#include "base/engine/EngineException.h"

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// The name of an engine progress step ("LoadFile" ... "FinaliseExport"; "" for any other step).
const char* ProgressStepName(int step);

class BaseProgress
{
public:
    explicit BaseProgress(ProxyContext& context) : context_(context) {}
    BaseProgress(const BaseProgress&) = delete;
    BaseProgress& operator=(const BaseProgress&) = delete;
    virtual ~BaseProgress() = default;

    // Sends {"type": name, "comm": text}, leaving out a member whose text is null; answers whether
    // the front end took it.
    bool Report(const char* name, const char* text);

private:
    ProxyContext& context_;
};

// Made on a handler's stack and passed to the engine operation that reports progress.
class ProxyProgressSpinner : public Forms::Engine::MtfProgress, public BaseProgress
{
public:
    explicit ProxyProgressSpinner(ProxyContext& context) : BaseProgress(context) {}
    bool Progress(int step, const char* text) override { return Report(ProgressStepName(step), text); }
};

} // namespace TealProxy::ProxyFunctions
