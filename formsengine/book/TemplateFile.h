// The template file format: an XML chain of named templates, each with its identity, flags,
// custom file, the whole default tree (node types, positions, null versus empty texts) and every
// per-set customisation, so that a template reads back exactly as it was written.
#pragma once

#include "base/engine/MtfTemplateFile.h"

#include <memory>
#include <string>

namespace Forms::Engine {

std::string WriteTemplateFile(const MtfTemplateFile* first);

// Records in file order; a file without templates gives null. Throws Exception(kDataError) for a
// file that is not a template file.
std::unique_ptr<MtfTemplateFile> ReadTemplateFile(const std::string& text);

} // namespace Forms::Engine
