// Help page generation.
#include "formsengine/help/HelpPages.h"

namespace Forms::Engine {

namespace {

// Wraps a body in a full HTML document. The title is escaped for both the title element and the h1
// heading, but the body goes in as it is, so each caller escapes its own text first.
std::string Page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title></head>\n<body>\n<h1>" + HtmlEscape(title) + "</h1>\n" + body + "</body></html>\n";
}

// One table row of a header cell and a data cell, both escaped, so callers may pass raw catalogue
// text.
std::string Row(const std::string& a, const std::string& b)
{
    return "<tr><th>" + HtmlEscape(a) + "</th><td>" + HtmlEscape(b) + "</td></tr>\n";
}

// 'M' reads "mandatory", 'C' reads "conditional", and any other letter falls back to "optional".
std::string Occurrence(char occ)
{
    return occ == 'M' ? "mandatory" : occ == 'C' ? "conditional" : "optional";
}

// Builds one field's page: the table of the field's own rows, then sections for legal values,
// ranges and components. Each section appears only when the field has a format and that list is
// not empty.
std::string FieldPage(const TypeView& type, const Cat::FieldEntry& f)
{
    // fmt may be null, and every use below checks it, so a field without a format still gets its
    // name, descriptor, occurrence and texts.
    const Cat::Format* fmt = type.FormatOf(f);
    std::string body = "<table>\n" + Row("Field", f.name) + Row("Descriptor", f.descriptor) +
                       Row("Occurrence", Occurrence(f.occurrence));
    if (fmt) {
        // A maxLength of zero means no upper bound: minLength 1 with maxLength 0 shows as
        // "1-unlimited", while 1 with 20 shows as "1-20".
        body += Row("Format", fmt->name) + Row("Length", std::to_string(fmt->minLength) + "-" +
                                                             (fmt->maxLength ? std::to_string(fmt->maxLength)
                                                                             : std::string("unlimited")));
        if (!fmt->pattern.empty()) {
            body += Row("Form", fmt->pattern);
        }
        if (!fmt->explanation.empty()) {
            body += Row("Explanation", fmt->explanation);
        }
        if (!fmt->definition.empty()) {
            body += Row("Definition", fmt->definition);
        }
    }
    if (!f.explanation.empty()) {
        body += Row("Explanation", f.explanation);
    }
    if (!f.definition.empty()) {
        body += Row("Definition", f.definition);
    }
    body += "</table>\n";
    if (fmt && !fmt->values.empty()) {
        body += "<h2>Legal values</h2>\n<table>\n";
        for (const auto& v : fmt->values) {
            body += Row(v.code, v.description);
        }
        body += "</table>\n";
    }
    if (fmt && !fmt->ranges.empty()) {
        body += "<h2>Ranges</h2>\n<table>\n";
        for (const auto& r : fmt->ranges) {
            // A unit, when present, follows the description in parentheses. A range from "0" to
            // "359" with description "bearing" and unit "deg" gives the cells "0-359" and "bearing
            // (deg)".
            body += Row(r.lowText + "-" + r.highText,
                        r.description + (r.unit.empty() ? "" : " (" + r.unit + ")"));
        }
        body += "</table>\n";
    }
    if (fmt && !fmt->components.empty()) {
        body += "<h2>Components</h2>\n<ol>\n";
        for (const auto& c : fmt->components) {
            // Component names do not pass through Row, so they are escaped here.
            body += "<li>" + HtmlEscape(c.name) + "</li>\n";
        }
        body += "</ol>\n";
    }
    return Page(f.name, body);
}

// Lists a set's fields in catalogue order, each with its position, a link to its field page, its
// descriptor and its occurrence, marked "(group)" for group fields.
std::string SetPage(const TypeView& type, const Cat::SetDef& set, const MsgId& id)
{
    std::string body = "<p>" + HtmlEscape(set.longName) +
                       "</p>\n<table>\n<tr><th>Position</th><th>Field</th>"
                       "<th>Descriptor</th><th>Occurrence</th></tr>\n";
    for (const auto& f : set.fields) {
        // The set page lives at "<identifier>/<baseline>/set_<key>.html" and field pages at
        // "<identifier>/fields/", so "../fields/" climbs out of the baseline folder. The key, or
        // the format name when the key is empty, is made safe the same way FieldHelpPath does, so
        // the link names the page BuildHelpPages files.
        std::string link = "../fields/" + SafeComponent(f.key.empty() ? f.format : f.key) + ".html";
        body += "<tr><td>" + std::to_string(f.position) + "</td><td><a href=\"" + HtmlEscape(link) + "\">" +
                HtmlEscape(f.name) + "</a></td><td>" + HtmlEscape(f.descriptor) + "</td><td>" +
                HtmlEscape(Occurrence(f.occurrence)) + (f.group ? " (group)" : "") + "</td></tr>\n";
    }
    body += "</table>\n";
    return Page(set.key, body);
}

} // namespace

// Each byte is tested alone, so "APP-11(C) CHANGE01" becomes "APP-11_C__CHANGE01" and a multi-byte
// UTF-8 character becomes several underscores. An empty text gives "_" and ".hidden" gives
// "_.hidden", so no component is empty, "." or "..".
std::string SafeComponent(const std::string& text)
{
    std::string out;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        out += ok ? c : '_';
    }
    if (out.empty() || out[0] == '.') {
        out.insert(0, "_");
    }
    return out;
}

// Replaces the five characters that are special in HTML text and in quoted attributes; every other
// byte passes through unchanged.
std::string HtmlEscape(const std::string& text)
{
    std::string out;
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
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string MessageHelpPath(const MsgId& id)
{
    return SafeComponent(id.identifier) + "/" + SafeComponent(id.baseline) + "/index.html";
}

std::string SetHelpPath(const MsgId& id, const std::string& setKey)
{
    return SafeComponent(id.identifier) + "/" + SafeComponent(id.baseline) + "/set_" + SafeComponent(setKey) +
           ".html";
}

std::string FieldHelpPath(const std::string& identifier, const std::string& key)
{
    return SafeComponent(identifier) + "/fields/" + SafeComponent(key) + ".html";
}

// Walks the message's entries from 1 to Count and builds one index row for each. For a set entry
// that the package defines, it also adds the set's page and one page per field. Pages are keyed by
// relative path, so a path produced twice keeps the page written last.
std::map<std::string, std::string> BuildHelpPages(const TypeView& type)
{
    std::map<std::string, std::string> pages;
    MsgId id = type.Id();
    const auto& msg = type.Msg();
    std::string index = "<p>" + HtmlEscape(msg.longName) +
                        "</p>\n<table>\n<tr><th>No</th><th>Set</th><th>Name</th>"
                        "<th>Occurrence</th></tr>\n";
    for (int n = 1; n <= msg.Count(); ++n) {
        const auto& e = msg.Entry(n);
        std::string name = e.kind == Cat::EntryKind::Set ? e.key : e.key + " " + e.longName;
        std::string cell = HtmlEscape(name);
        // The link names the page SetHelpPath files next to index.html. SafeComponent leaves only
        // characters that HtmlEscape does not change.
        if (e.kind == Cat::EntryKind::Set) {
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation): one short link per row
            cell = "<a href=\"set_" + HtmlEscape(SafeComponent(e.key)) + ".html\">" + cell + "</a>";
            if (const Cat::SetDef* s = type.Pkg().FindSet(e.key)) {
                pages[SetHelpPath(id, e.key)] = SetPage(type, *s, id);
                for (const auto& f : s->fields) {
                    // Field pages are filed under the identifier but not the baseline, so one
                    // field key used by several sets or baselines maps to a single page.
                    pages[FieldHelpPath(id.identifier, f.key.empty() ? f.format : f.key)] =
                        FieldPage(type, f);
                }
            }
        }
        index += "<tr><td>" + std::to_string(n) + "</td><td>" + cell + "</td><td>" + HtmlEscape(e.longName) +
                 (e.description.empty() ? "" : " [" + HtmlEscape(e.description) + "]") + "</td><td>" +
                 HtmlEscape(Occurrence(e.occurrence)) + (e.repeatable ? ", repeatable" : "") + "</td></tr>\n";
    }
    index += "</table>\n";
    pages[MessageHelpPath(id)] = Page(msg.identifier, index);
    return pages;
}

} // namespace Forms::Engine
