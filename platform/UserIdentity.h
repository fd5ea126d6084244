// The name and home folder of the user the process runs as.
#pragma once

#include <string>

namespace Platform {

// The login name of the effective user (from the password database), else $USER, else "".
std::string CurrentUserName();
// The home folder of the effective user (from the password database), else $HOME, else "".
std::string CurrentUserHome();

} // namespace Platform
