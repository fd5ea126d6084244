// The engine's side of the per-session interface: owns the session's context and turns each
// operation the front end asks for into work on it. The engine loop supplies notify, the way
// progress reports reach the front end while a call runs.
// Engine process only. Its namesake TealProxy::Dispatcher::ProxyApi (WebServer/EngineLink/ProxyApi.h) is the
// front end's side of the same interface, ProxyApiImpl, which forwards each operation over the
// wire to here; the engine loop's DispatchApi (proxy/DispatchApi.h) derives from this class and is
// what calls it.
#pragma once

#include "wire/ProxyApiImpl.h"
#include "proxy/ProxyContext.h"

#include <filesystem>
#include <memory>
#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyApi : public ProxyApiImpl
{
public:
    explicit ProxyApi(const ContextSettings& settings);
    ~ProxyApi() override;

    // The context's dispatch; every exception passes to the caller.
    std::string call(const std::string& name, const std::string& arguments) override;
    // The session variable name = value (replacing an earlier value).
    void setOption(const std::string& name, const std::string& value) override;
    // Removes the variable when it is set.
    void clearOption(const std::string& name) override;
    // Keeps the file name and the path of an uploaded document; it is read when it is opened.
    void setDocument(const std::string& fileName, const std::string& path) override;
    void getDocumentFormattedByFilename(std::string& fileName, std::string& document) override;
    void getDocumentWithEncodedBinaryContent(std::string& fileName, std::string& document) override;
    AutoRecoverResult saveAutoRecoverFile(const std::string& sessionId) override;
    // ("true" or "false", true).
    AutoRecoverResult deleteAutoRecoverFile() override;

    // Sends a progress text to the front end; true when the front end took it.
    virtual bool notify(const std::string& text) = 0;

    ProxyContext& Context() { return *context_; }

private:
    std::filesystem::path tempSessionDir_;
    std::filesystem::path tempDir_;
    std::unique_ptr<ProxyContext> context_;
};

} // namespace TealProxy::ProxyFunctions
