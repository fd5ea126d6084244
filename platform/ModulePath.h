// The file path of the running executable or of a loaded shared library.
#pragma once

#include <string>

namespace Platform {

// The full path of the module: the executable for a null handle, else the library behind a handle
// from dlopen (SharedLibrary::Module()). The empty text when it cannot be found.
std::string GetModuleFilePath(void* module = nullptr);

} // namespace Platform
