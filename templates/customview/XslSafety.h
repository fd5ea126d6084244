// The limits under which user stylesheets run. A stylesheet and the documents it reads are parsed
// without loading a DTD or expanding entities; it may read files only inside its own folder (its
// includes, imports and document() of a neighbouring file, compared after links are resolved),
// may not write files, create folders or reach the network, and stops at its time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace TealProxy::ProxyFunctions::CustomView {

// Installs the process-wide part on the first call (libxslt's default security preferences, its
// document loader and time check, libxml2's external-entity loader); later calls do nothing.
void InstallXslSafety();

// "file://" and the absolute path with every byte outside the URI's unreserved characters and "/"
// written as "%XX": the form in which libxslt takes a path with blanks or non-ASCII letters.
std::string FileUrl(const std::filesystem::path& absolute);

// One stylesheet run on this thread: while it lives, libxslt loads only files inside the folder,
// and a transformation running past the deadline is stopped. Runs do not nest.
class XslRun
{
public:
    XslRun(const std::filesystem::path& folder, std::chrono::milliseconds timeLimit);
    ~XslRun();
    XslRun(const XslRun&) = delete;
    XslRun& operator=(const XslRun&) = delete;

    // A load was refused (outside the folder, not a local file, unreadable) since the run began.
    bool Refused() const { return refused_; }
    // The transformation was stopped at the deadline.
    bool TimedOut() const { return timedOut_; }
    std::chrono::steady_clock::time_point Deadline() const { return deadline_; }

private:
    friend struct XslRunAccess;
    std::filesystem::path folder_; // with its links resolved
    std::chrono::steady_clock::time_point deadline_;
    bool refused_ = false;
    bool timedOut_ = false;
};

} // namespace TealProxy::ProxyFunctions::CustomView
