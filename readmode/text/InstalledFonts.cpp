/*
 * Decides whether some installed font covers a character. Read loads fontconfig from a shared
 * library at run time and builds the union of every listed font's character set. It turns that
 * union into a sorted vector of 256-character pages, each with a bitmap, before releasing every
 * fontconfig object and calling FcFini. anyFontHas keeps that vector in a function-local static,
 * looks up the character's page by binary search and tests its bit. When reading fails the vector
 * is empty, and every character then counts as covered.
 */
#include "readmode/text/InstalledFonts.h"

#include "base/log/ProgramLog.h"
#include "platform/SharedLibrary.h"

#include <algorithm>
#include <array>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace TealProxy::ReadMode {

namespace {

// One page of 256 characters: its first character and a bit per character.
using Page = std::pair<FcChar32, std::array<FcChar32, FC_CHARSET_MAP_SIZE>>;

// The pages of the characters of all installed fonts together, in order. Fontconfig gets a
// configuration of its own and is ended afterwards, as the page numbers' font reader ends it, so
// that nothing of it stays behind but these pages.
std::vector<Page> Read()
{
    // Each function is looked up by its fontconfig name and typed with decltype of the header's
    // declaration, so every call is checked against fontconfig's own signature. The header
    // supplies only types and constants.
    const Platform::SharedLibraryReference library = Platform::RequireSharedLibrary(TEAL_FONTCONFIG_LIBRARY);
    const auto loadConfig = Platform::RequireLibraryFunction<decltype(&::FcInitLoadConfigAndFonts)>(
        library, "FcInitLoadConfigAndFonts");
    const auto destroyConfig =
        Platform::RequireLibraryFunction<decltype(&::FcConfigDestroy)>(library, "FcConfigDestroy");
    const auto fini = Platform::RequireLibraryFunction<decltype(&::FcFini)>(library, "FcFini");
    const auto createPattern =
        Platform::RequireLibraryFunction<decltype(&::FcPatternCreate)>(library, "FcPatternCreate");
    const auto destroyPattern =
        Platform::RequireLibraryFunction<decltype(&::FcPatternDestroy)>(library, "FcPatternDestroy");
    const auto buildObjects =
        Platform::RequireLibraryFunction<decltype(&::FcObjectSetBuild)>(library, "FcObjectSetBuild");
    const auto destroyObjects =
        Platform::RequireLibraryFunction<decltype(&::FcObjectSetDestroy)>(library, "FcObjectSetDestroy");
    const auto listFonts = Platform::RequireLibraryFunction<decltype(&::FcFontList)>(library, "FcFontList");
    const auto destroyFonts =
        Platform::RequireLibraryFunction<decltype(&::FcFontSetDestroy)>(library, "FcFontSetDestroy");
    const auto getCharacters =
        Platform::RequireLibraryFunction<decltype(&::FcPatternGetCharSet)>(library, "FcPatternGetCharSet");
    const auto createCharacters =
        Platform::RequireLibraryFunction<decltype(&::FcCharSetCreate)>(library, "FcCharSetCreate");
    const auto destroyCharacters =
        Platform::RequireLibraryFunction<decltype(&::FcCharSetDestroy)>(library, "FcCharSetDestroy");
    const auto merge =
        Platform::RequireLibraryFunction<decltype(&::FcCharSetMerge)>(library, "FcCharSetMerge");
    const auto firstPage =
        Platform::RequireLibraryFunction<decltype(&::FcCharSetFirstPage)>(library, "FcCharSetFirstPage");
    const auto nextPage =
        Platform::RequireLibraryFunction<decltype(&::FcCharSetNextPage)>(library, "FcCharSetNextPage");

    // Ended is declared before the inner block, so FcFini runs only after every configuration,
    // pattern and set below has been destroyed, and also when an exception leaves the function.
    // The library reference is declared earlier still, so it outlives Ended and fini can still be
    // called.
    struct Ended
    {
        decltype(&::FcFini) fini;
        ~Ended() { fini(); }
    } ended{fini};
    // Declared outside the block so it outlives the fontconfig objects. A Page holds only copied
    // numbers and points into none of them.
    std::vector<Page> pages;
    {
        // FcInitLoadConfigAndFonts builds a new configuration rather than the shared default one.
        // unique_ptr never calls its deleter on a null pointer, so the check below can throw while
        // any of these is null.
        const std::unique_ptr<FcConfig, decltype(destroyConfig)> config(loadConfig(), destroyConfig);
        const std::unique_ptr<FcPattern, decltype(destroyPattern)> all(createPattern(), destroyPattern);
        // An empty pattern matches every font, and the variadic, null-terminated object set asks
        // for the character set alone, so each listed pattern carries just that.
        const std::unique_ptr<FcObjectSet, decltype(destroyObjects)> objects(
            buildObjects(FC_CHARSET, nullptr), destroyObjects);
        if (!config || !all || !objects) {
            throw std::runtime_error("the font configuration cannot be read");
        }
        const std::unique_ptr<FcFontSet, decltype(destroyFonts)> fonts(
            listFonts(config.get(), all.get(), objects.get()), destroyFonts);
        const std::unique_ptr<FcCharSet, decltype(destroyCharacters)> gathered(createCharacters(),
                                                                               destroyCharacters);
        // Listing no fonts counts as a failure. An empty page list therefore always means "could
        // not read", never "no characters".
        if (!fonts || fonts->nfont == 0 || !gathered) {
            throw std::runtime_error("no font is listed");
        }
        // A font whose pattern yields no character set is skipped rather than failing the whole
        // read. The set returned belongs to the pattern and is not destroyed here.
        for (int i = 0; i < fonts->nfont; ++i) {
            FcCharSet* characters = nullptr;
            if (getCharacters(fonts->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch &&
                merge(gathered.get(), characters, nullptr) == FcFalse) {
                throw std::runtime_error("the fonts' characters cannot be gathered");
            }
        }
        // The first and next page calls fill the bitmap and return the page's first character, a
        // multiple of 256, until FC_CHARSET_DONE. Pages arrive in ascending order, which the
        // binary search in anyFontHas relies on.
        Page page;
        FcChar32 next = 0;
        for (page.first = firstPage(gathered.get(), page.second.data(), &next); page.first != FC_CHARSET_DONE;
             page.first = nextPage(gathered.get(), page.second.data(), &next)) {
            pages.push_back(page);
        }
    }
    return pages;
}

} // namespace

bool anyFontHas(char32_t c)
{
    // The lambda runs once per process, so a failure is logged only once. Only std::runtime_error
    // is caught here.
    static const std::vector<Page> pages = [] {
        try {
            return Read();
        } catch (const std::runtime_error& e) {
            ProgramLog::Log(std::string("Characters no installed font has are printed as they stand: ") +
                            e.what());
            return std::vector<Page>();
        }
    }();
    if (pages.empty()) {
        return true;
    }
    constexpr unsigned kPageBits = 8;
    constexpr unsigned kWordBits = 32;
    // Worked example: for U+0416 the base is 0x0400 and the bit is 0x16 = 22, which lies in word 0
    // at shift 22. For U+20BB7 the base is 0x20B00 and the bit is 0xB7 = 183, which lies in word 5
    // at shift 23.
    const FcChar32 base = static_cast<FcChar32>(c) & ~FcChar32{0xFF};
    const auto page = std::lower_bound(pages.begin(), pages.end(), base,
                                       [](const Page& p, FcChar32 b) { return p.first < b; });
    // A missing page means no font has any character of that 256-character block.
    if (page == pages.end() || page->first != base) {
        return false;
    }
    const unsigned bit = static_cast<unsigned>(c) & ((1U << kPageBits) - 1);
    // ">>" binds tighter than "&", so the word is shifted first and then masked to its lowest bit.
    // FC_CHARSET_MAP_SIZE words of 32 bits cover all 256 characters of a page.
    return (page->second[bit / kWordBits] >> (bit % kWordBits) & 1U) != 0;
}

} // namespace TealProxy::ReadMode
