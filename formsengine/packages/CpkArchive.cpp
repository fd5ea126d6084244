// Zip archive access for schema packages.
#include "formsengine/packages/CpkArchive.h"

#include "base/engine/EngineException.h"
#include "formsengine/catalogue/DefLoader.h"
#include "formsengine/packages/ZipLibrary.h"
#include "platform/AtomicFileWrite.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

namespace Forms::Engine {

namespace fs = std::filesystem;

namespace {

// Every reading fault throws with this prefix. The fuzz helper RefusalKind strips it, so "…cannot
// be used: entry twice: pkg/a.def" is counted as "entry twice".
[[noreturn]] void Bad(const std::string& why)
{
    throw Exception(kDataError, "The package file cannot be used: " + why);
}

// Holding the archive through discard means an archive dropped by an exception is freed without
// writing anything, also when it was opened to create a file.
struct ZipDiscard
{
    void operator()(zip_t* z) const { ZipLibrary().discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose
{
    void operator()(zip_file_t* f) const { ZipLibrary().fclose(f); }
};

} // namespace

// Rejects empty paths, paths over 512 bytes and absolute paths, then checks each '/'-separated
// part. A part is checked before it is counted, so with depth 2 "pkg/package.def" passes and
// "a/b/c" fails on its third part.
bool IsSafeArchivePath(const std::string& path, int depth)
{
    if (path.empty() || path.size() > 512 || path.front() == '/') {
        return false;
    }
    int parts = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!Cat::IsSafeName(part)) {
            return false;
        }
        if (++parts > depth) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        pos = slash + 1;
    }
}

ArchiveEntries ReadArchive(const std::string& path)
{
    const ZipFunctions& zip = ZipLibrary();
    int err = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks on open, so an archive whose
    // directory does not add up is refused here.
    ZipPtr archive(zip.open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!archive) {
        Bad("not a readable package archive");
    }
    zip_int64_t count = zip.getNumEntries(archive.get(), 0);
    if (count < 0 || static_cast<std::size_t>(count) > kMaxArchiveEntries) {
        Bad("too many entries");
    }
    ArchiveEntries entries;
    std::size_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip.statInit(&st);
        if (zip.statIndex(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME)) {
            Bad("unreadable entry");
        }
        std::string name = st.name;
        if (!name.empty() && name.back() == '/') {
            continue; // folder entries carry nothing
        }
        if (!IsSafeArchivePath(name, 2)) {
            Bad("entry path not allowed: " + name);
        }
        // A name met twice is refused rather than letting the map keep only one of the two
        // contents.
        if (entries.count(name)) {
            Bad("entry twice: " + name);
        }
        std::unique_ptr<zip_file_t, ZipFileClose> file(
            zip.fopenIndex(archive.get(), static_cast<zip_uint64_t>(i), 0));
        if (!file) {
            Bad("unreadable entry: " + name);
        }
        std::string content;
        char buffer[65536];
        // Reads in 64 KiB chunks and checks the limits after each chunk, so an entry past 16 MiB,
        // or an archive past 64 MiB in all, is stopped without reading the rest. total holds
        // earlier entries only and grows once an entry is complete.
        while (true) {
            zip_int64_t n = zip.fread(file.get(), buffer, sizeof buffer);
            if (n < 0) {
                Bad("unreadable entry: " + name);
            }
            if (n == 0) {
                break;
            }
            content.append(buffer, static_cast<std::size_t>(n));
            if (content.size() > kMaxArchiveEntry) {
                Bad("entry too large: " + name);
            }
            if (total + content.size() > kMaxArchiveTotal) {
                Bad("archive too large");
            }
        }
        total += content.size();
        entries.emplace(std::move(name), std::move(content));
    }
    return entries;
}

void WriteArchive(const std::string& path, const ArchiveEntries& entries)
{
    fs::path target(path);
    if (entries.empty()) {
        // libzip leaves no file for an archive without entries: an empty package is still a
        // zip file, its end-of-central-directory record alone.
        constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};
        if (Platform::WriteFileAtomically(target, std::string_view(kEmptyZip, sizeof kEmptyZip), 0644) != 0) {
            throw Exception(kDataError, "Engine data error: cannot write " + path);
        }
        return;
    }
    std::random_device rd;
    // The temporary file sits in the target's folder so the final rename stays on one file system.
    // A random number keeps concurrent exports apart, and ZIP_EXCL refuses a name that already
    // exists.
    std::string tmp = (target.parent_path() / (".export-" + std::to_string(rd()) + ".tmp")).string();
    const ZipFunctions& zip = ZipLibrary();
    int err = 0;
    ZipPtr archive(zip.open(tmp.c_str(), ZIP_CREATE | ZIP_EXCL, &err));
    if (!archive) {
        throw Exception(kDataError, "Engine data error: cannot write " + path);
    }
    for (const auto& [name, content] : entries) {
        // With freep 0, libzip does not take over the buffer and reads it only when the archive is
        // closed. This works because entries stays alive for the whole call.
        zip_source_t* src = zip.sourceBuffer(archive.get(), content.data(), content.size(), 0);
        if (!src || zip.fileAdd(archive.get(), name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
            if (src) {
                // A source that fileAdd refused still belongs to the caller, so it is freed here;
                // ZipPtr discards the archive as the exception leaves.
                zip.sourceFree(src);
            }
            throw Exception(kDataError, "Engine data error: cannot write " + path);
        }
    }
    // zip_close frees the archive on success, so ownership leaves ZipPtr first. On failure the
    // archive is still open, so it is discarded by hand and any partial temporary is removed.
    zip_t* raw = archive.release();
    if (zip.close(raw) != 0) {
        zip.discard(raw);
        std::remove(tmp.c_str());
        throw Exception(kDataError, "Engine data error: cannot write " + path);
    }
    std::error_code ec;
    // The rename replaces an existing target in one step. If it fails, the temporary is removed
    // and the old file stays as it was.
    fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw Exception(kDataError, "Engine data error: cannot write " + path);
    }
}

} // namespace Forms::Engine
