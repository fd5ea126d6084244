// libzip, loaded when a package archive is first read or written rather than at every engine start:
// the engine starts once per session and touches packages rarely, and libzip brings libcrypto,
// libbz2 and liblzma with it. ZipLibrary() loads it once for the process; the table stays valid
// until the process ends. Throws Exception(kDataError) when the library cannot be loaded.
#pragma once

#include <zip.h>

namespace Forms::Engine {

struct ZipFunctions
{
    decltype(&::zip_open) open;
    decltype(&::zip_close) close;
    decltype(&::zip_discard) discard;
    decltype(&::zip_get_num_entries) getNumEntries;
    decltype(&::zip_stat_init) statInit;
    decltype(&::zip_stat_index) statIndex;
    decltype(&::zip_fopen_index) fopenIndex;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_source_buffer) sourceBuffer;
    decltype(&::zip_source_free) sourceFree;
    decltype(&::zip_file_add) fileAdd;
};

const ZipFunctions& ZipLibrary();

} // namespace Forms::Engine
