// The name of the user the process runs as.
#pragma once

#include <string>

// The login name of the effective user (from the password database), else $USER, else "".
std::string CurrentUserName();
