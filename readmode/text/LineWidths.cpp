#include "readmode/text/LineWidths.h"

#include "base/text/CodePage.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unordered_map>

namespace TealProxy::ReadMode {

namespace {

constexpr std::size_t kColumn = 9; // a Latin letter, with room to spare but for M and W
constexpr std::size_t kWide = 2 * kColumn;

// The widest advance at 12 px, rounded up, of any letter, spacing vowel sign or digit of each script
// whose letters are wider than a column, over the installed regular fonts that have it (the Noto
// sans and serif families, DejaVu, Roboto), measured once with FreeType from their advance widths.
// Shaping draws a conjunct or a joined letter no wider than its letters apart.
const std::unordered_map<int, std::size_t>& ScriptWidths()
{
    static const auto widths = [] {
        static constexpr std::pair<const char*, std::size_t> kMeasured[] = {
            {"Arab", 16}, {"Armn", 14}, {"Beng", 14}, {"Cher", 16}, {"Copt", 13}, {"Dsrt", 10}, {"Deva", 13},
            {"Ethi", 18}, {"Geor", 14}, {"Goth", 11}, {"Gujr", 14}, {"Guru", 18}, {"Knda", 20}, {"Khmr", 17},
            {"Laoo", 13}, {"Mlym", 24}, {"Mong", 18}, {"Mymr", 30}, {"Ogam", 17}, {"Ital", 18}, {"Orya", 11},
            {"Runr", 10}, {"Sinh", 21}, {"Syrc", 15}, {"Taml", 22}, {"Telu", 22}, {"Thaa", 13}, {"Thai", 12},
            {"Tibt", 10}, {"Cans", 20}, {"Tglg", 13}, {"Hano", 13}, {"Buhd", 13}, {"Tagb", 13}, {"Cprt", 12},
            {"Limb", 12}, {"Linb", 23}, {"Osma", 12}, {"Tale", 12}, {"Ugar", 17}, {"Bugi", 16}, {"Glag", 16},
            {"Khar", 10}, {"Sylo", 12}, {"Talu", 16}, {"Tfng", 12}, {"Xpeo", 21}, {"Bali", 22}, {"Batk", 14},
            {"Brah", 12}, {"Cham", 19}, {"Egyp", 25}, {"Hmng", 11}, {"Hung", 13}, {"Java", 18}, {"Kali", 10},
            {"Lepc", 13}, {"Lina", 16}, {"Mand", 14}, {"Mero", 19}, {"Nkoo", 12}, {"Orkh", 11}, {"Perm", 12},
            {"Phag", 14}, {"Phnx", 10}, {"Plrd", 11}, {"Vaii", 17}, {"Xsux", 49}, {"Cari", 12}, {"Lana", 17},
            {"Lyci", 11}, {"Lydi", 12}, {"Olck", 10}, {"Rjng", 11}, {"Saur", 11}, {"Sund", 20}, {"Mtei", 14},
            {"Armi", 11}, {"Avst", 16}, {"Cakm", 14}, {"Kthi", 11}, {"Mani", 15}, {"Phli", 11}, {"Phlp", 13},
            {"Prti", 15}, {"Samr", 14}, {"Tavt", 15}, {"Bamu", 18}, {"Lisu", 12}, {"Bass", 13}, {"Dupl", 17},
            {"Elba", 11}, {"Gran", 34}, {"Mend", 16}, {"Merc", 11}, {"Narb", 10}, {"Nbat", 10}, {"Palm", 10},
            {"Sind", 15}, {"Wara", 11}, {"Mroo", 12}, {"Shrd", 13}, {"Takr", 10}, {"Hluw", 20}, {"Khoj", 15},
            {"Tirh", 13}, {"Aghb", 10}, {"Mahj", 13}, {"Ahom", 16}, {"Hatr", 11}, {"Modi", 11}, {"Mult", 12},
            {"Pauc", 11}, {"Sidd", 11}, {"Adlm", 12}, {"Bhks", 13}, {"Marc", 10}, {"Newa", 12}, {"Osge", 10},
            {"Gonm", 15}, {"Zanb", 14}, {"Dogr", 12}, {"Gong", 13}, {"Medf", 15}, {"Rohg", 10}, {"Sogd", 15},
            {"Sogo", 13}, {"Elym", 14}, {"Wcho", 11}, {"Yezi", 10},
        };
        std::unordered_map<int, std::size_t> byScript;
        for (const auto& [name, width] : kMeasured) {
            const int script = u_getPropertyValueEnum(UCHAR_SCRIPT, name);
            if (script != UCHAR_INVALID_CODE) {
                byScript.emplace(script, width);
            }
        }
        return byScript;
    }();
    return widths;
}

// The width of a character of a script whose letters are wider than a column; nothing for another.
std::size_t ScriptWidth(UChar32 c)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto script = ScriptWidths().find(uscript_getScript(c, &status));
    return U_SUCCESS(status) && script != ScriptWidths().end() ? script->second : 0;
}

std::size_t CharacterWidth(UChar32 c)
{
    const auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH ||
        u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) {
        return kWide;
    }
    const auto type = static_cast<UCharCategory>(u_charType(c));
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) {
        return 0;
    }
    const std::size_t script = ScriptWidth(c);
    return script != 0 ? script : kColumn;
}

} // namespace

std::size_t sheetLineWidth(const std::string& text)
{
    const std::u16string wide = TextConversion::CodePageToWide(text);
    const icu::UnicodeString line(wide.data(), static_cast<int32_t>(wide.size()));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::size_t pixels = 0;
    for (int32_t i = 0; i < line.length(); i = line.moveIndex32(i, 1)) {
        const UChar32 c = line.char32At(i);
        // A two-part vowel sign of a wide script is drawn as its two parts (Hangul syllables, which
        // decompose too, are drawn whole).
        icu::UnicodeString parts;
        if (U_SUCCESS(status) && ScriptWidth(c) != 0 && nfd->getDecomposition(c, parts)) {
            for (int32_t k = 0; k < parts.length(); k = parts.moveIndex32(k, 1)) {
                pixels += CharacterWidth(parts.char32At(k));
            }
        } else {
            pixels += CharacterWidth(c);
        }
    }
    return pixels;
}

} // namespace TealProxy::ReadMode
