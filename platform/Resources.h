// Data files built into the executable (the page resources of the PDF output, for instance), looked
// up by their numeric id. The files live under the top-level "resources" folder, named
// "<id>.<anything>", and are turned into a table at build time.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace Platform {

struct ResourceEntry
{
    int id;
    const unsigned char* data;
    std::size_t size;
};

// The bytes of the resource with that id. Throws std::out_of_range
// "Cannot find resource with id '<id>' and type '10'." for an unknown id, and std::runtime_error
// "Cannot get size of resource." for an empty one.
std::span<const unsigned char> GetResourceData(int id);

// Writes the resource's bytes to the file (created or replaced). Throws std::out_of_range for an
// unknown id, and std::runtime_error "Could not write resource '<id>' to file '<path>'." when the
// file cannot be opened or written (a file written in part is removed).
void WriteResourceToFile(int id, const std::string& path);

// Adds a table of resources linked into a program besides the executable's own (test programs use it
// for their fixtures). Construct it as a static object; the table must outlive the program.
class ResourceTableRegistration
{
public:
    ResourceTableRegistration(const ResourceEntry* entries, std::size_t count);
};

} // namespace Platform
