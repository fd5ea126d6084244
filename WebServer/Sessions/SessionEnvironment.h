// What the session layer takes from the rest of the process: how a session's engine is built, the
// configuration values it reads, the options handed to every engine and the waits of sequencing
// and the watchdog. The defaults are the real ones; tests replace them (before sessions exist).
#pragma once

#include "WebServer/EngineLink/ProxyApi.h"
#include "wire/ProxyApiImpl.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TealProxy::HttpServer {

class Session;

struct SessionEnvironment
{
    // The engine of a new session; the notification sink of the proxy leads to the session.
    // Default: a Dispatcher::ProxyApi, which starts an engine process.
    std::function<std::unique_ptr<ProxyApiImpl>(Session& session, const Dispatcher::EngineSessionSettings&)>
        makeEngine;
    // Loads the configuration and answers the engine data folder (Shared/TEALData, default ".",
    // made absolute against the executable's folder).
    std::function<std::string()> engineDataFolder;
    // Editor/AutoRecoverInterval in minutes (default 15).
    std::function<int()> autoRecoverMinutes;
    // Server/MinKeepAlivePeriod in seconds (default 10, 0 for none): the shortest keep-alive
    // period a browser's "timer" is taken for.
    std::function<std::chrono::milliseconds()> minKeepAlivePeriod;
    // Server/EngineTimeout in seconds (default 300): the longest wait on the engine within one
    // exchange; at least one second.
    std::function<std::chrono::milliseconds()> engineTimeout;
    // The options given on the command line whose names are longer than one character, each with
    // "1" (an option without argument) or its first argument; with limited file access (a server
    // or service) without the paths "home" and "log", which browsers would see.
    std::function<std::vector<std::pair<std::string, std::string>>()> engineOptions;

    // Server/SequencerWait in seconds (default 20, at least 1): how long a parked numbered call
    // waits at a time.
    std::function<std::chrono::milliseconds()> sequencerWait;
    // How long the watchdog sleeps when no session is watched.
    std::chrono::milliseconds watchdogIdleWait{15000};
};

// The process's environment of the session layer (real defaults until a test replaces members).
SessionEnvironment& Environment();
// Restores the real defaults.
void ResetEnvironment();

} // namespace TealProxy::HttpServer
