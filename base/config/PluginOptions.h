// The option text of "configuration.txt" as the plug-in reads it:
//   Shared=<folder>;Personal=<folder>;SharedReadOnly=1     (every entry optional)
// "~" or "$HOME" at the start of a folder stands for the home folder; a relative folder is taken
// against the plug-in library's own folder. Defaults: Shared = "config" beside the library,
// Personal = "$XDG_CONFIG_HOME/tealproxy" (or "~/.config/tealproxy").
#pragma once

#include <optional>
#include <string>

namespace TealConfig {

struct PluginOptions
{
    std::string sharedFolder;
    std::string personalFolder;
    bool sharedReadOnly = false;
};

// Where the process's environment and the library's location come from; tests supply their own.
struct OptionEnvironment
{
    std::string libraryFolder;
    std::optional<std::string> home;
    std::optional<std::string> xdgConfigHome;

    static OptionEnvironment OfProcess();
};

// The parsed options, or the text of the first fault in error.
std::optional<PluginOptions> ParsePluginOptions(const std::string& text, const OptionEnvironment& environment,
                                                std::string& error);

} // namespace TealConfig
