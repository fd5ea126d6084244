// Generation of a message type's help pages when a message of that type is opened: decided by
// the Engine/HelpGenerate policy, skipped when the pages exist or another engine process is
// writing them, and run at once or on a thread of its own.
#pragma once

#include "formsengine/Engine.h"

#include <chrono>
#include <memory>
#include <string>

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// Called right after a new current document is made. The policy "Never" (exact) does nothing;
// any other value, a missing one included, generates and is stored as "OnMessageCreation". The
// context's help map is emptied. Without help protection, nothing runs when the message's help
// page exists or another process holds the generation lock. An identifier that starts with a
// digit generates in the calling thread, any other on a detached thread. Every failure of the
// set-up or the run is logged and never reaches the caller: help must not stop a message opening.
void StartHelpGeneration(ProxyContext& context, const ProxyDocument& document, const std::string& identifier);

// The path whose ".lock" companion serialises generation across processes: beside the help
// folder, so that it can be created before the folder's pages exist.
std::string HelpGenerationLockName(const std::string& helpFolder);

// One run: the process-wide generation mutex, then the lock file waited for at most 300 s, then
// the engine's generation into the shared map. Failures are logged, never raised.
void GenerateHelpWorker(const std::string& helpFolder, const std::string& generationName,
                        const Forms::Engine::MsgId& id, std::shared_ptr<Forms::Engine::HelpMap> help,
                        const std::string& templateText);

// Whether another holder has the generation lock (always false with help protection). A lock
// file that cannot be opened counts as not busy.
bool IsHelpGenerationBusy(bool helpProtected, const std::string& generationName);

// Waits until no generation thread started by StartHelpGeneration runs any more.
void WaitForBackgroundHelpGeneration();
// The same, at most until the deadline: false when one still runs then.
bool WaitForBackgroundHelpGeneration(std::chrono::steady_clock::time_point deadline);

// "<html><p>" + the error-text entry "HelpGenerationNotificationText" (or "") + "</p></html>".
std::string HelpPlaceholderMessage();

} // namespace TealProxy::ProxyFunctions
