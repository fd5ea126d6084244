// Template file writing and reading.
#include "formsengine/book/TemplateFile.h"

#include "base/engine/EngineException.h"
#include "formsengine/core/Intern.h"
#include "formsengine/xml/XmlDoc.h"
#include "formsengine/xml/XmlForm.h"

#include <climits>
#include <cstdlib>

namespace Forms::Engine {

namespace {

// Nesting limit for ReadTree. The top-level list is depth 0, so up to 33 levels of <node> read,
// and one more throws.
constexpr int kMaxTreeDepth = 32;

std::string Attr(const char* name, const std::string& value)
{
    // Starts with a space, so attributes can be appended straight after a tag name.
    std::string out = std::string(" ") + name + "=\"";
    // A line end in an attribute would be read back as a blank (the name of a set that keeps a
    // line before it, a help text of several lines).
    for (char c : XmlEscape(value)) {
        out += c == '\n' ? std::string("&#10;") : std::string(1, c);
    }
    return out + "\"";
}

// Runs become "first-last" joined by commas, even for a single value: {1..3},{7..7} gives
// "1-3,7-7", the form ReadRanges expects.
std::string Ranges(const MtfValueRangeList& runs)
{
    std::string out;
    for (const auto& r : runs) {
        out += (out.empty() ? "" : ",") + std::to_string(r.first) + "-" + std::to_string(r.last);
    }
    return out;
}

void WriteTree(const MtfNode* n, std::string& out)
{
    for (; n; n = n->next) {
        out += "<node" + Attr("type", std::to_string(n->GetType())) +
               Attr("a", std::to_string(n->GetSetNumber())) + Attr("b", std::to_string(n->GetFieldNumber())) +
               Attr("c", std::to_string(n->GetComponentNumber()));
        // Only these three flag bits are stored. ReadTree puts them back over the flags the new
        // node was created with.
        unsigned low = n->flags & (MtfNode::kFlag0 | MtfNode::kCreatedMark | MtfNode::kFlag5);
        out += Attr("f", std::to_string(low));
        if (n->name) {
            out += Attr("name", n->name);
        }
        if (n->extraFlag) {
            out += Attr("x", "1");
        }
        // Marks a text node whose text is null, so it reads back as null. An empty text has
        // neither nil nor content and reads back as "".
        if (n->HasText() && !n->GetText()) {
            out += Attr("nil", "1");
        }
        out += ">";
        if (n->HasText() && n->GetText()) {
            out += XmlEscape(n->GetText());
        }
        // Children are written inside their parent's element, while the loop walks the siblings.
        WriteTree(n->GetFirstChild(), out);
        out += "</node>";
    }
}

void WriteSettings(const MtfTemplate& t, std::string& out)
{
    out += "  <settings>\n";
    // A set is written as its fields by position, then its subfields keyed by alternative and
    // component.
    for (const auto& [number, s] : t.GetSetSettings()) {
        out += "   <set" + Attr("n", std::to_string(number)) + Attr("flags", std::to_string(s.flags)) +
               Attr("name", s.customSectionName) + ">";
        for (const auto& [pos, f] : s.fields) {
            out += "<field" + Attr("pos", std::to_string(pos)) + Attr("flags", std::to_string(f.flags)) +
                   Attr("defaultAlt", std::to_string(f.defaultAlternative)) +
                   Attr("name", f.customFieldName) + Attr("help", f.customHelpText) + ">";
            if (!f.hiddenAlternatives.empty()) {
                out += "<hiddenAlt>" + Ranges(f.hiddenAlternatives) + "</hiddenAlt>";
            }
            for (const auto& a : f.customAlternativeNames) {
                out += "<altName" + Attr("index", std::to_string(a.index)) + ">" + XmlEscape(a.text) +
                       "</altName>";
            }
            out += "</field>";
        }
        for (const auto& [key, sf] : s.subfields) {
            out += "<subfield" + Attr("alt", std::to_string(key.alternative)) +
                   Attr("comp", std::to_string(key.component)) + Attr("flags", std::to_string(sf.flags)) +
                   Attr("default", sf.defaultValue) + Attr("name", sf.customSubfieldName) + ">";
            if (!sf.favoriteValues.empty()) {
                out += "<favourite>" + Ranges(sf.favoriteValues) + "</favourite>";
            }
            if (!sf.hiddenValues.empty()) {
                out += "<hidden>" + Ranges(sf.hiddenValues) + "</hidden>";
            }
            for (const auto& d : sf.legalValueDescriptions) {
                out += "<desc" + Attr("index", std::to_string(d.index)) + ">" + XmlEscape(d.text) + "</desc>";
            }
            out += "</subfield>";
        }
        out += "</set>\n";
    }
    out += "  </settings>\n";
}

[[noreturn]] void Bad(const std::string& why)
{
    // Every reading error is kDataError with the same prefix.
    throw Exception(kDataError, "The template file cannot be read: " + why);
}

int IntAttr(const xmlNode* x, const char* name, int fallback = 0)
{
    return XmlIntAttr(x, name, fallback);
}

MtfValueRangeList ReadRanges(const std::string& text)
{
    MtfValueRangeList out;
    std::size_t pos = 0;
    // Parses "a-b,c-d". An empty text gives no runs, a trailing comma ends the list, and an empty
    // run between two commas throws.
    while (pos < text.size()) {
        std::size_t comma = text.find(',', pos);
        std::string run = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::size_t dash = run.find('-');
        if (dash == std::string::npos) {
            Bad("bad value run " + run);
        }
        MtfValueRange r;
        char* end = nullptr;
        std::string first = run.substr(0, dash);
        std::string last = run.substr(dash + 1);
        long a = std::strtol(first.c_str(), &end, 10);
        bool ok = !first.empty() && *end == '\0';
        long b = std::strtol(last.c_str(), &end, 10);
        // Each run needs 1 <= a <= b, fewer than kMaxRangeRunValues values and b below INT_MAX,
        // which keeps the casts to int exact. "3-1", "0-2", "5" and "-1-2" all throw.
        ok = ok && !last.empty() && *end == '\0' && a >= 1 && b >= a && b - a < kMaxRangeRunValues &&
             b < INT_MAX;
        if (!ok) {
            Bad("bad value run " + run);
        }
        r.first = static_cast<int>(a);
        r.last = static_cast<int>(b);
        out.push_back(r);
        if (comma == std::string::npos) {
            break;
        }
        pos = comma + 1;
    }
    return out;
}

MtfNode* ReadTree(const xmlNode* x, MtfNode* parent, int depth)
{
    // Reading throws once the depth passes kMaxTreeDepth.
    if (depth > kMaxTreeDepth) {
        Bad("tree too deep");
    }
    // head holds the first node of the sibling chain until the whole chain has been read, and is
    // released to the caller only at the end.
    MtfNodeList head;
    MtfNode* tail = nullptr;
    for (; x; x = x->next) {
        if (!XmlIs(x, "node")) {
            continue;
        }
        int type = IntAttr(x, "type", -1);
        // A missing type reads as -1 and is rejected. Type 0 passes, as does any value from
        // kMtfSegment to kMtfSubfield.
        if (type != 0 && (type < kMtfSegment || type > kMtfSubfield)) {
            Bad("unknown node type");
        }
        int a = IntAttr(x, "a"), b = IntAttr(x, "b"), c = IntAttr(x, "c");
        if (a < 0 || b < 0 || c < 0) {
            Bad("bad node position");
        }
        MtfNode* n = MtfNode::Create(type, a, b, c);
        // Only the three stored flag bits are taken from "f". When "f" is absent they default to
        // kCreatedMark alone.
        n->flags = (n->flags & ~(MtfNode::kFlag0 | MtfNode::kCreatedMark | MtfNode::kFlag5)) |
                   (static_cast<unsigned>(IntAttr(x, "f", MtfNode::kCreatedMark)) &
                    (MtfNode::kFlag0 | MtfNode::kCreatedMark | MtfNode::kFlag5));
        n->parent = parent;
        if (tail) {
            tail->next = n;
        } else {
            head.reset(n);
        }
        tail = n;
        if (auto name = XmlAttr(x, "name")) {
            n->name = InternName(*name);
        }
        // Only the attribute's presence counts, matching WriteTree, which writes x="1" or nothing.
        n->extraFlag = XmlAttr(x, "x") ? 1 : 0;
        if (n->HasText()) {
            // With nil present SetText is not called, and the node keeps the text Create gave it.
            // Without nil, text and CDATA children are joined, so no content gives "".
            if (!XmlAttr(x, "nil")) {
                std::string text;
                for (const xmlNode* t = x->children; t; t = t->next) {
                    if (t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE) {
                        text += reinterpret_cast<const char*>(t->content);
                    }
                }
                n->SetText(text.c_str());
            }
        } else {
            // Only non-text nodes read nested <node> elements, one level deeper; children of a
            // text node are ignored.
            n->firstChild = ReadTree(x->children, n, depth + 1);
        }
    }
    return head.release();
}

void ReadSettings(const xmlNode* x, MtfTemplate& t)
{
    for (const xmlNode* s = x->children; s; s = s->next) {
        if (!XmlIs(s, "set")) {
            continue;
        }
        // A repeated <set n> merges into the same settings. A repeated field position or subfield
        // key overwrites scalars, while names and descriptions are appended.
        MtfSetSettings& set = t.GetOrAddSetSettings(IntAttr(s, "n"));
        set.flags = IntAttr(s, "flags");
        set.customSectionName = XmlAttr(s, "name").value_or("");
        for (const xmlNode* c = s->children; c; c = c->next) {
            if (XmlIs(c, "field")) {
                MtfFieldSettings& f = set.fields[IntAttr(c, "pos")];
                f.flags = IntAttr(c, "flags");
                f.defaultAlternative = IntAttr(c, "defaultAlt");
                f.customFieldName = XmlAttr(c, "name").value_or("");
                f.customHelpText = XmlAttr(c, "help").value_or("");
                for (const xmlNode* d = c->children; d; d = d->next) {
                    if (XmlIs(d, "hiddenAlt")) {
                        // A later <hiddenAlt> replaces an earlier one instead of adding to it.
                        f.hiddenAlternatives = ReadRanges(XmlText(d));
                    } else if (XmlIs(d, "altName")) {
                        f.customAlternativeNames.push_back({IntAttr(d, "index"), XmlText(d)});
                    }
                }
            } else if (XmlIs(c, "subfield")) {
                MtfSubfieldSettings& f = set.subfields[MtfSubfieldKey{IntAttr(c, "alt"), IntAttr(c, "comp")}];
                f.flags = IntAttr(c, "flags");
                f.defaultValue = XmlAttr(c, "default").value_or("");
                f.customSubfieldName = XmlAttr(c, "name").value_or("");
                for (const xmlNode* d = c->children; d; d = d->next) {
                    if (XmlIs(d, "favourite")) {
                        f.favoriteValues = ReadRanges(XmlText(d));
                    } else if (XmlIs(d, "hidden")) {
                        f.hiddenValues = ReadRanges(XmlText(d));
                    } else if (XmlIs(d, "desc")) {
                        f.legalValueDescriptions.push_back({IntAttr(d, "index"), XmlText(d)});
                    }
                }
            }
        }
    }
}

} // namespace

std::string WriteTemplateFile(const MtfTemplateFile* first)
{
    std::string out = "<?xml version=\"1.0\"?>\n<tealTemplateFile version=\"1\">\n";
    // Writes each record of the next chain. A null first gives a file with no templates.
    for (const MtfTemplateFile* r = first; r; r = r->next) {
        const MtfTemplate& t = r->tmpl;
        const MsgId& id = t.GetIdentifier();
        out += " <template" + Attr("name", r->name) + Attr("description", r->description) + ">\n";
        out += "  <id" + Attr("identifier", id.identifier) + Attr("baseline", id.baseline) +
               Attr("basicTemplate", id.basicTemplate) + "/>\n";
        out += "  <flags" + Attr("value", std::to_string(t.GetFlags())) + "/>\n";
        // The boolean is written as "1" or "0" and read back as any nonzero value.
        out += "  <hiddenSettings" + Attr("value", t.GetApplyHiddenSettings() ? "1" : "0") + "/>\n";
        out += "  <customFile>" + XmlEscape(t.GetCustomFileEntry()) + "</customFile>\n";
        out += "  <extra>" + XmlEscape(t.GetExtraText()) + "</extra>\n";
        out += "  <tree>";
        WriteTree(t.GetTree(), out);
        out += "</tree>\n";
        WriteSettings(t, out);
        out += " </template>\n";
    }
    out += "</tealTemplateFile>\n";
    return out;
}

std::unique_ptr<MtfTemplateFile> ReadTemplateFile(const std::string& text)
{
    // Malformed XML yields a null document, which is reported as a data error.
    XmlDocPtr doc = ParseXmlSafely(text);
    if (!doc) {
        Bad("not well-formed XML");
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!XmlIs(root, "tealTemplateFile")) {
        Bad("not a template file");
    }
    std::unique_ptr<MtfTemplateFile> head;
    MtfTemplateFile* tail = nullptr;
    // Elements other than <template> are skipped, and the version attribute is not checked.
    for (const xmlNode* x = root->children; x; x = x->next) {
        if (!XmlIs(x, "template")) {
            continue;
        }
        auto record = std::make_unique<MtfTemplateFile>();
        record->name = XmlAttr(x, "name").value_or("");
        record->description = XmlAttr(x, "description").value_or("");
        MtfTemplate& t = record->tmpl;
        // Children are matched by name in any order. An absent element leaves that part of the
        // template as default-constructed.
        for (const xmlNode* c = x->children; c; c = c->next) {
            if (XmlIs(c, "id")) {
                // Missing attributes become empty strings.
                t.SetIdentifier(MsgId{XmlAttr(c, "identifier").value_or(""),
                                      XmlAttr(c, "baseline").value_or(""),
                                      XmlAttr(c, "basicTemplate").value_or("")});
            } else if (XmlIs(c, "flags")) {
                t.SetFlags(IntAttr(c, "value"));
            } else if (XmlIs(c, "hiddenSettings")) {
                t.SetApplyHiddenSettings(IntAttr(c, "value") != 0);
            } else if (XmlIs(c, "customFile")) {
                t.SetCustomFileEntry(XmlText(c));
            } else if (XmlIs(c, "extra")) {
                t.SetExtraText(XmlText(c));
            } else if (XmlIs(c, "tree")) {
                MtfNodeList tree(ReadTree(c->children, nullptr, 0));
                t.SetTree(tree.get());
            } else if (XmlIs(c, "settings")) {
                ReadSettings(c, t);
            }
        }
        // Records are linked in file order. A file without templates returns null.
        MtfTemplateFile* raw = record.release();
        if (tail) {
            tail->next = raw;
        } else {
            head.reset(raw);
        }
        tail = raw;
    }
    return head;
}

} // namespace Forms::Engine
