// The message exchange setup: the outside systems with their import and export operations and
// each operation's parameters, read from and written to the shared configuration as a whole.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// {"systems":[{"name","import":[{"name","parameters":[{"key","value"}]}],"export":[...]}]}; the
// operations follow the order of the stored Operations keys.
std::string GetMDESetup(ProxyContext& context, const std::string& arguments);

// Replaces the stored setup and answers {}. "" for argument text that is not JSON, {} without a
// change for one that is no object. The whole argument is checked before anything is deleted: a
// missing member raises the missing-member error, a name holding "/" or a control character or a
// value holding a control character other than tab and line ends error 50006, and all of them
// leave the stored setup as it was. Refused with error 50014 unless installation-wide changes are
// allowed (proxy/InstallationChanges.h): browsers on other machines must not choose the programs
// the server runs. Reading and replacing the setup take turns across all engines.
std::string SetMDESetup(ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::ProxyFunctions
