#include "readmode/text/InstalledFonts.h"

#include <fontconfig/fontconfig.h>
#include <memory>

namespace TealProxy::ReadMode {

namespace {

struct Closer
{
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
    void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
    void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
    void operator()(FcCharSet* characters) const { FcCharSetDestroy(characters); }
};

template <typename T>
using Owned = std::unique_ptr<T, Closer>;

// The characters of all installed fonts together; null when fontconfig cannot list them. A
// configuration of its own, so that the default one (which other readers of fontconfig start and
// end) is left alone.
Owned<FcCharSet> Coverage()
{
    const Owned<FcConfig> config(FcInitLoadConfigAndFonts());
    const Owned<FcPattern> all(FcPatternCreate());
    const Owned<FcObjectSet> objects(FcObjectSetBuild(FC_CHARSET, nullptr));
    if (!config || !all || !objects) {
        return nullptr;
    }
    const Owned<FcFontSet> fonts(FcFontList(config.get(), all.get(), objects.get()));
    Owned<FcCharSet> coverage(FcCharSetCreate());
    if (!fonts || !coverage || fonts->nfont == 0) {
        return nullptr;
    }
    for (int i = 0; i < fonts->nfont; ++i) {
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch &&
            FcCharSetMerge(coverage.get(), characters, nullptr) == FcFalse) {
            return nullptr;
        }
    }
    return coverage;
}

} // namespace

bool anyFontHas(char32_t c)
{
    static const Owned<FcCharSet> coverage = Coverage();
    return !coverage || FcCharSetHasChar(coverage.get(), c) == FcTrue;
}

} // namespace TealProxy::ReadMode
