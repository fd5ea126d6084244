// Loads one schema package folder (package.def, formats.def, sets.def, the message files and the
// optional state.def) into the catalogue model, checking every cross reference.
#pragma once

#include "formsengine/catalogue/Model.h"

#include <string>

namespace Forms::Engine::Cat {

// Throws Exception(kDataError) naming the file and line of the first fault.
Package LoadPackage(const std::string& folder);

// Identifier rule for package ids and file names inside a package.
bool IsSafeName(const std::string& name);

// Reads a whole file (bounded size); throws Exception(kDataError) when it cannot be read.
std::string ReadTextFile(const std::string& path);

} // namespace Forms::Engine::Cat
