#include "readmode/pdf/GlyphTexts.h"

#include "readmode/pdf/ContentText.h"
#include "readmode/pdf/ContentTokens.h"
#include "readmode/pdf/FontCodes.h"
#include "readmode/pdf/FontProgram.h"
#include "readmode/pdf/GlyphPieces.h"
#include "readmode/pdf/PdfLibrary.h"
#include "readmode/text/TextMarks.h"

#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>

namespace TealProxy::ReadMode {

namespace {

// One of the converter's fonts that takes new codes, and its program once an outline is needed.
struct Font
{
    PdfObjects::Handle descendant;
    PdfObjects::Handle toUnicode;
    FontCodes codes;
    std::unique_ptr<FontProgram> program;
    bool unreadable = false;                // its program could not be read
    std::map<unsigned, std::string> shapes; // by glyph: the form that paints its outline, "" for none
};

class Fonts
{
public:
    explicit Fonts(PdfObjects& objects) : objects_(objects) {}

    // The font of that resource name (its Tf operand) in a font resource dictionary, when it takes
    // new codes; nullptr otherwise.
    Font* Named(PdfObjects::Handle dictionary, const std::string& name)
    {
        // Each name is looked up once: the library keeps every handle it gives out.
        const auto key = std::make_pair(dictionary, name);
        const auto named = named_.find(key);
        if (named != named_.end()) {
            return named->second;
        }
        return named_[key] = Find(dictionary, name);
    }

    // The name of the form that paints the outline of a code's glyph in glyph space (made on the
    // first call for the glyph), "" for a glyph that paints nothing; nullopt when the font's program
    // cannot be read.
    std::optional<std::string> Outline(Font& font, unsigned code)
    {
        const unsigned glyph = font.codes.Glyph(code);
        const auto known = font.shapes.find(glyph);
        if (known != font.shapes.end()) {
            return known->second;
        }
        if (!font.program && !font.unreadable) {
            try {
                const PdfObjects::Handle descriptor = objects_.Key(font.descendant, "/FontDescriptor");
                font.program =
                    std::make_unique<FontProgram>(objects_.Data(objects_.Key(descriptor, "/FontFile2")));
            } catch (const std::runtime_error&) {
                font.unreadable = true;
            }
        }
        if (font.unreadable) {
            return std::nullopt;
        }
        std::string path;
        try {
            path = font.program->Outline(glyph);
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
        std::string name;
        if (!path.empty()) {
            // Glyph space reaches as far as any glyph's outline: the form's box clips nothing.
            const PdfObjects::Handle form = objects_.NewStream(path);
            const PdfObjects::Handle dictionary = objects_.StreamDictionary(form);
            objects_.Replace(dictionary, "/Type", "/XObject");
            objects_.Replace(dictionary, "/Subtype", "/Form");
            objects_.Replace(dictionary, "/BBox", "[-32768 -32768 32767 32767]");
            name = "/TealGlyph" + std::to_string(forms_.size() + 1);
            forms_.emplace(name, form);
        }
        font.shapes.emplace(glyph, name);
        return name;
    }

    // The forms made so far, by name.
    const std::map<std::string, PdfObjects::Handle>& Forms() const { return forms_; }

    const std::map<int, std::unique_ptr<Font>>& All() const { return fonts_; }

private:
    Font* Find(PdfObjects::Handle dictionary, const std::string& name)
    {
        const PdfObjects::Handle font = objects_.Key(dictionary, name);
        const int id = objects_.Id(font);
        if (id == 0 || refused_.count(id) != 0) {
            return nullptr;
        }
        const auto found = fonts_.find(id);
        if (found != fonts_.end()) {
            return found->second.get();
        }
        std::unique_ptr<Font> taken = Take(font);
        if (!taken) {
            refused_.insert(id);
            return nullptr;
        }
        return fonts_.emplace(id, std::move(taken)).first->second.get();
    }

    // A Type 0 font of the Identity-H encoding over one TrueType-based CID font, with a to-Unicode
    // map, as the converter writes every font; nullptr for any other.
    std::unique_ptr<Font> Take(PdfObjects::Handle font) const
    {
        const PdfObjects::Handle descendants = objects_.Key(font, "/DescendantFonts");
        if (!objects_.IsName(objects_.Key(font, "/Subtype"), "/Type0") ||
            !objects_.IsName(objects_.Key(font, "/Encoding"), "/Identity-H") ||
            objects_.Size(descendants) != 1) {
            return nullptr;
        }
        const PdfObjects::Handle descendant = objects_.Item(descendants, 0);
        const PdfObjects::Handle toUnicode = objects_.Key(font, "/ToUnicode");
        if (!objects_.IsName(objects_.Key(descendant, "/Subtype"), "/CIDFontType2") ||
            !objects_.IsStream(toUnicode)) {
            return nullptr;
        }
        const PdfObjects::Handle glyphMap = objects_.Key(descendant, "/CIDToGIDMap");
        std::optional<std::string> glyphs;
        if (objects_.IsStream(glyphMap)) {
            glyphs = objects_.Data(glyphMap);
        }
        // Codes the widths do not name are as wide as DW says, 1000 without it.
        constexpr double kOtherWidth = 1000;
        const std::optional<double> otherWidth = Number(objects_.Text(objects_.Key(descendant, "/DW")));
        return std::make_unique<Font>(
            Font{descendant,
                 toUnicode,
                 FontCodes(objects_.Text(objects_.Key(descendant, "/W")), otherWidth.value_or(kOtherWidth),
                           objects_.Data(toUnicode), std::move(glyphs)),
                 nullptr,
                 false,
                 {}});
    }

    PdfObjects& objects_;
    std::map<int, std::unique_ptr<Font>> fonts_; // by object number
    std::set<int> refused_;
    std::map<std::string, PdfObjects::Handle> forms_;
    std::map<std::pair<PdfObjects::Handle, std::string>, Font*> named_;
};

// One content stream of a page, read once.
struct Stream
{
    PdfObjects::Handle stream = 0;
    PdfObjects::Handle resources = 0;
    PdfObjects::Handle fonts = 0; // its font resources
    std::unique_ptr<std::string> text;
    std::unique_ptr<MarkedContent> marked;
    std::vector<MarkedContent::Reading> readings;
    std::set<std::string> forms; // the outlines' forms it paints
};

// A marked word of a stream.
struct Place
{
    Stream* stream;
    std::size_t word;
};

// Glyph space units to the em.
constexpr double kGlyphUnits = 1000;

// The resource name of a Tf's operands ("/F7 13").
std::string FontName(std::string_view operands)
{
    return std::string(operands.substr(0, operands.find_first_of(" \n\r\t")));
}

// The size of a Tf's operands.
double FontSize(std::string_view operands)
{
    return Number(operands.substr(operands.find_last_of(" \n\r\t") + 1)).value_or(0);
}

// How the words of one mark read: each glyph that stands on its word's baseline and moves the pen
// on carries its share of the mark's text under a code of its own, in the order they stand from
// left to right (two readers, one taking the glyphs in the order they are shown and one in the order
// they stand, then read alike); every other glyph (a mark above or below its letter, a vowel sign
// drawn over its consonant, a glyph the text has no character left for) is drawn as its outline,
// which no reader takes for text. A right-to-left word keeps its replacement text besides, and so
// does a word with a glyph that shows several texts. false when a glyph or its font is not as the
// converter writes them.
bool ShareAmongGlyphs(const std::vector<Place>& places, const std::u16string& text, Fonts& fonts)
{
    const bool rightToLeft = GivenLastCharacterFirst(text);
    struct Glyph
    {
        std::size_t word; // in places
        std::size_t index;
        Font* font;
        unsigned code;
    };
    std::vector<Glyph> carriers;
    std::vector<Glyph> outlined;
    std::vector<std::vector<ShownGlyph>> shown;
    std::vector<std::vector<std::size_t>> orders;
    for (std::size_t k = 0; k < places.size(); ++k) {
        const MarkedContent::Word& word = places[k].stream->marked->Words()[places[k].word];
        if (!word.glyphs) {
            return false;
        }
        const std::vector<WordGlyph>& glyphs = word.glyphs->glyphs;
        std::vector<std::size_t>& order = orders.emplace_back(glyphs.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&glyphs](std::size_t a, std::size_t b) { return glyphs[a].x < glyphs[b].x; });
        shown.emplace_back(glyphs.size());
        const double baseline = BaselineOf(glyphs);
        const std::size_t first = carriers.size(); // this word's
        for (const std::size_t i : order) {
            Font* font = fonts.Named(places[k].stream->fonts, FontName(glyphs[i].font));
            const std::optional<unsigned> code = CodeOf(glyphs[i]);
            if (font == nullptr || !code) {
                return false;
            }
            const double width = font->codes.Width(*code);
            if (width <= 0 || !SamePosition(glyphs[i].y, baseline)) {
                outlined.push_back({k, i, font, *code});
                continue;
            }
            // Of two glyphs that stand (all but) where the other does, the narrower one carries no
            // text (a joiner's empty glyph before the letter drawn at its place).
            constexpr double kApart = 0.05; // of the em
            if (carriers.size() > first) {
                Glyph& last = carriers.back();
                const double size = FontSize(glyphs[i].font);
                if (std::abs(glyphs[i].x - glyphs[last.index].x) < kApart * size) {
                    const bool wider = width > last.font->codes.Width(last.code);
                    outlined.push_back(wider ? last : Glyph{k, i, font, *code});
                    if (wider) {
                        last = {k, i, font, *code};
                    }
                    continue;
                }
            }
            carriers.push_back({k, i, font, *code});
        }
    }
    // A right-to-left word's glyphs are shown from its left end, where a reader that puts it in
    // reading order itself places its replacement text; a reader that takes the glyphs' texts in the
    // order they are shown reads it in reading order too, as it reads the converter's right-to-left
    // words, which are shown from their right end.
    const std::vector<std::vector<std::u16string>> pieces =
        GlyphPieces(InReadingOrder(text), carriers.size());
    if (carriers.empty() || pieces.front().empty()) {
        return false;
    }
    // Each glyph with text reaches the next one, the last of a word the word's end: a reader sees
    // a blank between two glyphs with room between them, there where a glyph without text stands.
    // A glyph whose own width falls short (or reaches too far), or that carries several texts, is
    // drawn as its outline and read from invisible text stretched to fit.
    std::vector<std::pair<Glyph, const std::vector<std::u16string>*>> texts;
    for (std::size_t c = 0; c < carriers.size(); ++c) {
        if (pieces[c].empty()) {
            outlined.push_back(carriers[c]);
        } else {
            texts.emplace_back(carriers[c], &pieces[c]);
        }
    }
    // Whether a glyph shows several texts side by side over its width: poppler takes each of them,
    // so close together, for a word of its own, and reads the word from its replacement text.
    bool several = false;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const auto& [glyph, piece] = texts[t];
        ShownGlyph& how = shown[glyph.word][glyph.index];
        for (const std::u16string& share : *piece) {
            const std::optional<unsigned> code = glyph.font->codes.Code(glyph.code, share);
            if (!code) {
                return false;
            }
            how.codes.push_back(*code);
        }
        const Place& place = places[glyph.word];
        const std::vector<WordGlyph>& glyphs = place.stream->marked->Words()[place.word].glyphs->glyphs;
        const double own =
            glyph.font->codes.Width(glyph.code) * FontSize(glyphs[glyph.index].font) / kGlyphUnits;
        // A right-to-left word's glyphs keep their places: it is read from its replacement text by
        // the readers that put it in reading order.
        double reach = own;
        if (!rightToLeft) {
            double next = 0;
            if (t + 1 < texts.size() && texts[t + 1].first.word == glyph.word) {
                next = glyphs[texts[t + 1].first.index].x;
            } else {
                for (const WordGlyph& other : glyphs) {
                    const Font* font = fonts.Named(place.stream->fonts, FontName(other.font));
                    next = std::max(next, other.x + font->codes.Width(*CodeOf(other)) * FontSize(other.font) /
                                                        kGlyphUnits);
                }
            }
            reach = next - glyphs[glyph.index].x;
        }
        several = several || how.codes.size() > 1;
        constexpr double kNear = 0.01; // of its own width
        if (how.codes.size() > 1 || std::abs(reach - own) > kNear * own) {
            outlined.push_back(glyph);
            how.stretch = std::max(reach, kNear * own) / own * 100 / static_cast<double>(how.codes.size());
        }
    }
    std::vector<std::pair<Stream*, std::string>> forms;
    for (const Glyph& glyph : outlined) {
        const std::optional<std::string> form = fonts.Outline(*glyph.font, glyph.code);
        if (!form) {
            return false;
        }
        shown[glyph.word][glyph.index].outlined = true;
        if (!form->empty()) {
            shown[glyph.word][glyph.index].outline = *form + " Do";
            forms.emplace_back(places[glyph.word].stream, *form);
        }
    }
    for (const auto& [stream, form] : forms) {
        stream->forms.insert(form);
    }
    for (std::size_t k = 0; k < places.size(); ++k) {
        MarkedContent::Reading& reading = places[k].stream->readings[places[k].word];
        reading.shown = std::move(shown[k]);
        reading.order = std::move(orders[k]);
        if (rightToLeft || several) {
            reading.replacement = k == 0 ? text : std::u16string();
        }
    }
    return true;
}

} // namespace

bool GiveGlyphsTheirTexts(PdfObjects& objects, const std::vector<OwnText>& texts,
                          std::string (*maps)(std::string_view))
{
    std::vector<std::unique_ptr<Stream>> streams;
    std::set<int> read;
    for (int p = 0; p < objects.PageCount() && !texts.empty(); ++p) {
        for (const PdfObjects::Drawing& drawing : objects.Drawings(objects.Page(p), read)) {
            auto stream = std::make_unique<Stream>();
            stream->stream = drawing.stream;
            stream->resources = drawing.resources;
            stream->fonts = objects.Key(drawing.resources, "/Font");
            stream->text = std::make_unique<std::string>(objects.Data(drawing.stream));
            stream->marked = std::make_unique<MarkedContent>(*stream->text, texts);
            stream->readings.resize(stream->marked->Words().size());
            streams.push_back(std::move(stream));
        }
    }
    // The words of each mark in the order of the pages (a word broken over two lines or sheets).
    std::map<std::size_t, std::vector<Place>> marks;
    for (const auto& stream : streams) {
        for (std::size_t k = 0; k < stream->marked->Words().size(); ++k) {
            marks[stream->marked->Words()[k].mark].push_back({stream.get(), k});
        }
    }
    Fonts fonts(objects);
    for (const auto& [mark, places] : marks) {
        const std::u16string& text = texts[mark - 1].text;
        if (!ShareAmongGlyphs(places, text, fonts)) {
            for (std::size_t k = 0; k < places.size(); ++k) {
                places[k].stream->readings[places[k].word] = {{}, {}, k == 0 ? text : std::u16string()};
            }
        }
    }

    bool changed = false;
    for (const auto& stream : streams) {
        const std::string rewritten = stream->marked->Rewritten(stream->readings);
        if (rewritten != *stream->text) {
            objects.ReplaceData(stream->stream, rewritten);
            changed = true;
        }
        // The outlines' forms join the stream's resources.
        if (!stream->forms.empty() && !objects.IsDictionary(objects.Key(stream->resources, "/XObject"))) {
            objects.Replace(stream->resources, "/XObject", "<< >>");
        }
        const PdfObjects::Handle named = objects.Key(stream->resources, "/XObject");
        for (const std::string& form : stream->forms) {
            objects.Replace(named, form, fonts.Forms().at(form));
        }
    }
    // The to-Unicode maps, with the new codes' texts in the fonts that have them.
    std::map<int, const Font*> extended;
    for (const auto& [id, font] : fonts.All()) {
        if (font->codes.Added()) {
            extended[objects.Id(font->toUnicode)] = font.get();
        }
    }
    for (const PdfObjects::Handle map : objects.Walk().maps) {
        const std::string text = objects.Data(map);
        std::string rewritten = maps(text);
        const auto font = extended.find(objects.Id(map));
        if (font != extended.end()) {
            rewritten = font->second->codes.ToUnicode(rewritten);
        }
        if (rewritten != text) {
            objects.ReplaceData(map, rewritten);
            changed = true;
        }
    }
    for (const auto& [id, font] : extended) {
        objects.Replace(font->descendant, "/W", font->codes.Widths());
        objects.Replace(font->descendant, "/CIDToGIDMap", objects.NewStream(font->codes.GlyphMap()));
        changed = true;
    }
    return changed;
}

} // namespace TealProxy::ReadMode
