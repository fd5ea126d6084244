// Loading libzip on first use.
#include "formsengine/packages/ZipLibrary.h"

#include "base/engine/EngineException.h"
#include "platform/SharedLibrary.h"

using Platform::GetLibrarySymbol;
using Platform::LastErrorText;
using Platform::LoadSharedLibrary;
using Platform::SharedLibrary;

namespace Forms::Engine {

namespace {

template <typename Function>
void Resolve(SharedLibrary* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(GetLibrarySymbol(library, name));
    if (function == nullptr) {
        throw Exception(kDataError, "The package file cannot be used: " + LastErrorText());
    }
}

ZipFunctions Load()
{
    // Loaded for the rest of the process: the reference is never released.
    SharedLibrary* library = LoadSharedLibrary(TEAL_LIBZIP_SONAME);
    if (library == nullptr) {
        throw Exception(kDataError, "The package file cannot be used: " + LastErrorText());
    }
    ZipFunctions zip{};
    Resolve(library, "zip_open", zip.open);
    Resolve(library, "zip_close", zip.close);
    Resolve(library, "zip_discard", zip.discard);
    Resolve(library, "zip_get_num_entries", zip.getNumEntries);
    Resolve(library, "zip_stat_init", zip.statInit);
    Resolve(library, "zip_stat_index", zip.statIndex);
    Resolve(library, "zip_fopen_index", zip.fopenIndex);
    Resolve(library, "zip_fread", zip.fread);
    Resolve(library, "zip_fclose", zip.fclose);
    Resolve(library, "zip_source_buffer", zip.sourceBuffer);
    Resolve(library, "zip_source_free", zip.sourceFree);
    Resolve(library, "zip_file_add", zip.fileAdd);
    return zip;
}

} // namespace

const ZipFunctions& ZipLibrary()
{
    // A failed load throws out of the initialisation, so the next call tries again.
    static const ZipFunctions zip = Load();
    return zip;
}

} // namespace Forms::Engine
