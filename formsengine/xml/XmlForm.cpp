// XML form of messages.
#include "formsengine/xml/XmlForm.h"

#include "base/engine/EngineException.h"
#include "formsengine/core/Intern.h"
#include "formsengine/text/NodeBuild.h"
#include "formsengine/xml/XmlDoc.h"

#include <algorithm>
#include <vector>

namespace Forms::Engine {

namespace {

// Gives the type the Writer leaves out of the "type" attribute and the Reader assumes when it is
// absent, so both sides must agree on it. A format of kind 'C' means kMtfComposite for binary
// types and kMtfField otherwise. A missing entry or format, or any other kind, means
// kMtfPlainField.
int DefaultFieldType(const TypeView& type, const Cat::FieldEntry* entry)
{
    const Cat::Format* fmt = entry ? type.FormatOf(*entry) : nullptr;
    if (fmt && fmt->kind == 'C') {
        return type.IsBinary() ? kMtfComposite : kMtfField;
    }
    return kMtfPlainField;
}

// Writes a node tree as XML into out through Node, List and Field. Segments and sets get indented
// lines of their own, while a set's content is written on one line with no whitespace between
// elements. Field sets where_ before any value below it is written, so Value can name the field a
// refused value came from.
class Writer
{
public:
    Writer(const TypeView& type, bool custom) : type_(type), custom_(custom) {}

    void List(const MtfNode* node, int depth)
    {
        for (; node; node = node->next) {
            Node(node, depth);
        }
    }

    std::string out;
    // The values XML 1.0 cannot hold: "<set> field <position>: <value>".
    std::vector<std::string> refused;

private:
    // Control characters other than tab and line ends have no XML form: such a value would come
    // back changed.
    void Value(const char* text)
    {
        // The value is still written after being recorded, and XmlEscape turns the offending
        // characters into blanks.
        const std::string_view value(text);
        if (std::any_of(value.begin(), value.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
            })) {
            refused.push_back(where_ + ": " + std::string(value));
        }
        out += XmlEscape(value);
    }

    void Indent(int depth) { out.append(static_cast<std::size_t>(depth), ' '); }

    // XmlEscape leaves '\n' alone, so each one becomes a character reference here: "a\nb" is
    // written as a&#10;b.
    void Attr(const char* name, const std::string& value)
    {
        out += ' ';
        out += name;
        out += "=\"";
        // A line end in an attribute would be read back as a blank.
        for (char c : XmlEscape(value)) {
            out += c == '\n' ? std::string("&#10;") : std::string(1, c);
        }
        out += '"';
    }

    // The set number a goes into pn, and any type other than segment, set, group or subfield is
    // written as a field.
    void Node(const MtfNode* n, int depth)
    {
        int t = n->GetType();
        int a = n->GetSetNumber();
        if (t == kMtfSegment) {
            Indent(depth);
            out += "<segment";
            Attr("pn", std::to_string(a));
            if (custom_ && type_.IsSegmentStart(a)) {
                Attr("long", type_.Msg().Entry(a).longName);
            }
            out += ">\n";
            List(n->GetFirstChild(), depth + 1);
            Indent(depth);
            out += "</segment>\n";
        } else if (t == kMtfSet) {
            Indent(depth);
            out += "<set";
            Attr("pn", std::to_string(a));
            // An unrecognised set has no key, so its own name is written; Reader reads it back
            // from the same attribute.
            if (a == kUnrecognisedSet) {
                Attr("name", n->GetName());
            } else {
                Attr("key", type_.KeyOf(a));
            }
            if (custom_) {
                if (const auto* s = type_.SetOf(a)) {
                    Attr("long", s->longName);
                }
            }
            out += ">";
            for (const MtfNode* c = n->GetFirstChild(); c; c = c->next) {
                Node(c, depth + 1);
            }
            out += "</set>\n";
        } else if (t == kMtfFieldGroup) {
            out += "<group";
            Attr("an", std::to_string(n->GetFieldNumber()));
            out += ">";
            for (const MtfNode* c = n->GetFirstChild(); c; c = c->next) {
                Node(c, depth + 1);
            }
            out += "</group>";
        } else if (t == kMtfSubfield) {
            out += "<comp";
            Attr("can", std::to_string(n->GetComponentNumber()));
            // nil="1" marks a subfield with no text, which keeps it apart from one with empty text
            // when read back.
            if (!n->GetText()) {
                Attr("nil", "1");
            }
            out += ">";
            if (n->GetText()) {
                Value(n->GetText());
            }
            out += "</comp>";
        } else {
            Field(n, a);
        }
    }

    void Field(const MtfNode* n, int a)
    {
        const Cat::FieldEntry* entry = type_.FieldOf(a, n->GetFieldNumber());
        const std::string set = a == kUnrecognisedSet ? "UNRECOG" : type_.KeyOf(a);
        // where_ uses the definition's position when the field is known and the field number
        // otherwise, as in "UNRECOG field 3".
        where_ = set + " field " + std::to_string(entry ? entry->position : n->GetFieldNumber());
        out += "<field";
        Attr("an", std::to_string(n->GetFieldNumber()));
        if (entry) {
            Attr("pos", std::to_string(entry->position));
        }
        // A field of its default type carries no type attribute.
        if (n->GetType() != DefaultFieldType(type_, entry)) {
            Attr("type", std::to_string(n->GetType()));
        }
        // A composite is never marked nil, because its values live in its comp children.
        if (n->GetType() != kMtfComposite && !n->GetText()) {
            Attr("nil", "1");
        }
        if (custom_ && entry) {
            Attr("label", entry->name);
            if (!entry->fname.empty()) {
                Attr("desc", entry->fname);
            }
            const Cat::Format* fmt = type_.FormatOf(*entry);
            std::string value = FieldText(n);
            if (fmt) {
                // A listed value whose code equals the field's text adds its description as expl.
                for (const auto& v : fmt->values) {
                    if (v.code == value) {
                        Attr("expl", v.description);
                    }
                }
            }
        }
        out += ">";
        if (n->GetType() == kMtfComposite) {
            for (const MtfNode* c = n->GetFirstChild(); c; c = c->next) {
                // Components are written inline; the depth passed has no effect, since only
                // segments and sets indent.
                Node(c, 0);
            }
        } else if (n->GetText()) {
            Value(n->GetText());
        }
        out += "</field>";
    }

    const TypeView& type_;
    bool custom_;
    std::string where_; // the set and field being written
};

// Every read failure ends here, so callers see a single kCannotParse exception naming the message
// identifier.
[[noreturn]] void Bad(const TypeView& type, const std::string& why)
{
    throw Exception(kCannotParse,
                    "The text cannot be read as a " + type.Msg().identifier + " message: " + why,
                    type.Msg().identifier);
}

// Rebuilds a node tree from the elements FormatXml writes. Each number is checked against the
// definition in type_, and the first element that cannot be placed is thrown through Bad.
class Reader
{
public:
    explicit Reader(const TypeView& type) : type_(type) {}

    MtfNode* List(const xmlNode* x, MtfNode* parent)
    {
        // head keeps ownership of the chain while it is built; only a finished list is released to
        // the caller.
        MtfNodeList head;
        MtfNode* tail = nullptr;
        for (; x; x = x->next) {
            // Whitespace, comments and other non-element nodes between elements are skipped.
            if (x->type != XML_ELEMENT_NODE) {
                continue;
            }
            MtfNode* n = nullptr;
            if (XmlIs(x, "segment")) {
                n = Segment(x);
            } else if (XmlIs(x, "set")) {
                n = Set(x);
            } else {
                Bad(type_, "unexpected element");
            }
            n->parent = parent;
            if (tail) {
                tail->next = n;
            } else {
                head.reset(n);
            }
            tail = n;
        }
        return head.release();
    }

private:
    int Pn(const xmlNode* x)
    {
        int pn = XmlIntAttr(x, "pn", -1);
        // A missing or non-numeric pn becomes -1 and fails. The accepted numbers are the
        // definition's sets 1 to Count() and the special range from kUnrecognisedSet to kRmksSet.
        bool known = (pn >= 1 && pn <= type_.Msg().Count()) || (pn >= kUnrecognisedSet && pn <= kRmksSet);
        if (!known) {
            Bad(type_, "unknown set number");
        }
        return pn;
    }

    MtfNode* Segment(const xmlNode* x)
    {
        int pn = Pn(x);
        if (!type_.IsSegmentStart(pn)) {
            Bad(type_, "segment number does not start a segment");
        }
        MtfNodeList seg(MtfNode::Create(kMtfSegment, pn, 0, 0));
        // Children are read through List, so a segment may hold sets and further segments.
        seg->firstChild = List(x->children, seg.get());
        return seg.release();
    }

    MtfNode* Set(const xmlNode* x)
    {
        int pn = Pn(x);
        MtfNodeList set(MtfNode::Create(kMtfSet, pn, 0, 0));
        if (pn == kUnrecognisedSet) {
            // Only an unrecognised set keeps a name; a missing attribute gives an empty name.
            set->name = InternName(XmlAttr(x, "name").value_or(""));
        }
        for (const xmlNode* c = x->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) {
                continue;
            }
            if (XmlIs(c, "group")) {
                MtfNode* g = MtfNode::Create(kMtfFieldGroup, pn, An(c, pn), 0);
                LinkChild(set.get(), g);
                for (const xmlNode* f = c->children; f; f = f->next) {
                    if (f->type == XML_ELEMENT_NODE) {
                        LinkChild(g, Field(f, pn));
                    }
                }
            } else {
                LinkChild(set.get(), Field(c, pn));
            }
        }
        return set.release();
    }

    int An(const xmlNode* x, int pn)
    {
        int an = XmlIntAttr(x, "an", -1);
        const Cat::SetDef* def = type_.SetOf(pn);
        // A set with no definition allows only field 1. With a five-field definition an="6" fails,
        // and a missing an becomes -1 and fails.
        int count = def ? static_cast<int>(def->fields.size()) : 1;
        if (an < 1 || an > count) {
            Bad(type_, "unknown field number");
        }
        return an;
    }

    MtfNode* Field(const xmlNode* x, int pn)
    {
        if (!XmlIs(x, "field")) {
            Bad(type_, "unexpected element in a set");
        }
        int an = An(x, pn);
        // An absent type falls back to the same default the Writer omits.
        int t = XmlIntAttr(x, "type", DefaultFieldType(type_, type_.FieldOf(pn, an)));
        if (t != kMtfComposite && t != kMtfField && t != kMtfPlainField && t != kMtfSubfield) {
            Bad(type_, "unknown field type");
        }
        MtfNodeList f(MtfNode::Create(t, pn, an, 0));
        if (t == kMtfComposite) {
            for (const xmlNode* c = x->children; c; c = c->next) {
                if (c->type != XML_ELEMENT_NODE) {
                    continue;
                }
                if (!XmlIs(c, "comp")) {
                    Bad(type_, "unexpected element in a field");
                }
                int can = XmlIntAttr(c, "can", -1);
                // A component number outside 1 to 31, or a missing can (-1), is refused.
                if (can < 1 || can > 31) {
                    Bad(type_, "bad component number");
                }
                MtfNode* sub = MtfNode::Create(kMtfSubfield, pn, an, can);
                LinkChild(f.get(), sub);
                // Text is set only when nil is absent, so an empty comp element gives empty text
                // rather than none.
                if (!XmlAttr(c, "nil")) {
                    sub->SetText(XmlText(c).c_str());
                }
            }
        } else if (!XmlAttr(x, "nil")) {
            // XmlText joins the text of all descendants, so the field's whole content becomes its
            // value.
            f->SetText(XmlText(x).c_str());
        }
        return f.release();
    }

    const TypeView& type_;
};

} // namespace

// Maps &, <, > and " to entities, and tab and carriage return to character references that a
// parser would otherwise change. '\n' passes through and other control bytes become blanks: "a<b"
// followed by byte 1 gives "a&lt;b ".
std::string XmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n') {
                out += ' '; // not representable in XML 1.0
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string FormatXml(const TypeView& type, const MtfNode* first, bool customMode,
                      std::vector<std::string>* refused)
{
    // The root repeats the identifier as basicTemplate, and only custom mode adds the long name.
    Writer w(type, customMode);
    w.out = "<?xml version=\"1.0\"?>\n<mtfMessage identifier=\"" + XmlEscape(type.Msg().identifier) +
            "\" baseline=\"" + XmlEscape(type.Pkg().baseline) + "\" basicTemplate=\"" +
            XmlEscape(type.Msg().identifier) + "\"";
    if (customMode) {
        w.out += " long=\"" + XmlEscape(type.Msg().longName) + "\"";
    }
    w.out += ">\n";
    w.List(first, 1);
    w.out += "</mtfMessage>\n";
    // The Writer's list is handed over only when a pointer is given.
    if (refused != nullptr) {
        *refused = std::move(w.refused);
    }
    return w.out;
}

ParseOutput ParseXml(const TypeView& type, std::string_view xml)
{
    XmlDocPtr doc = ParseXmlSafely(xml);
    if (!doc) {
        Bad(type, "the XML is not well-formed");
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!XmlIs(root, "mtfMessage")) {
        Bad(type, "the XML is not a message");
    }
    // The identifier must match exactly, while a missing baseline counts as the type's own: an
    // absent baseline passes and a different one fails.
    if (XmlAttr(root, "identifier").value_or("") != type.Msg().identifier ||
        XmlAttr(root, "baseline").value_or(type.Pkg().baseline) != type.Pkg().baseline) {
        Bad(type, "the XML holds another message type");
    }
    ParseOutput out;
    Reader r(type);
    // Top-level nodes get no parent, and only the tree member of the output is filled.
    out.tree.reset(r.List(root->children, nullptr));
    return out;
}

} // namespace Forms::Engine
