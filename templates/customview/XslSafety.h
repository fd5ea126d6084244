// The limits under which user stylesheets run. A stylesheet and the documents it reads are parsed
// without loading a DTD or expanding entities; it may read files only inside its own folder (its
// includes, imports and document() of a neighbouring file, compared after links are resolved),
// may not write files, create folders or reach the network. Its time limit is the view's process
// (ViewProcess.h).
#pragma once

#include <filesystem>
#include <string>

namespace TealProxy::ProxyFunctions::CustomView {

// Installs the process-wide part on the first call (libxslt's default security preferences and
// document loader, libxml2's external-entity loader); later calls do nothing.
void InstallXslSafety();

// "file://" and the absolute path with every byte outside the URI's unreserved characters and "/"
// written as "%XX": the form in which libxslt takes a path with blanks or non-ASCII letters.
std::string FileUrl(const std::filesystem::path& absolute);

// One stylesheet run on this thread: while it lives, libxslt loads only files inside the folder.
// Runs do not nest.
class XslRun
{
public:
    explicit XslRun(const std::filesystem::path& folder);
    ~XslRun();
    XslRun(const XslRun&) = delete;
    XslRun& operator=(const XslRun&) = delete;

    // A load was refused (outside the folder, not a local file, unreadable) since the run began.
    bool Refused() const { return refused_; }

private:
    friend struct XslRunAccess;
    std::filesystem::path folder_; // with its links resolved
    bool refused_ = false;
};

} // namespace TealProxy::ProxyFunctions::CustomView
