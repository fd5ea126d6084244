// Process-lifetime copies of names held by parse-tree nodes (unrecognised set names): nodes keep a
// plain pointer that must outlive every tree.
#pragma once

#include <string>

namespace Forms::Engine {

const char* InternName(const std::string& name);

} // namespace Forms::Engine
