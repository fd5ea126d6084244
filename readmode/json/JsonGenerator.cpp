/*
 * Writes the read-mode model as JSON through the visitor callbacks that the model's accept methods
 * call in order. open_ counts the nested arrays that take sections and contents. beginDocument
 * sets it to 1 with "sections" open, each section adds one, and the end callbacks check the count
 * before closing. Each content callback opens an object carrying "typ", writes its members and
 * closes it. The JsonText helpers write the shared arrays of texts, rows and notes.
 */
#include "readmode/json/JsonGenerator.h"

#include <stdexcept>

namespace TealProxy::ReadMode {

namespace JsonText {

void HtmlArray(JsonTextWriter& out, const char* name, const std::vector<std::string>& texts)
{
    out.OpenArray(name);
    for (const auto& text : texts) {
        // A null name makes each text an unnamed array element.
        out.Html(nullptr, text);
    }
    out.Close();
}

void HtmlRows(JsonTextWriter& out, const char* name, const std::vector<std::vector<std::string>>& rows)
{
    out.OpenArray(name);
    for (const auto& row : rows) {
        // Each row becomes an unnamed inner array.
        HtmlArray(out, nullptr, row);
    }
    out.Close();
}

void Notes(JsonTextWriter& out, const char* name, const std::vector<TableNote>& notes)
{
    out.OpenArray(name);
    for (const auto& note : notes) {
        out.OpenObject();
        out.Html("ref", note.reference);
        out.Html("txt", note.text);
        out.Close();
    }
    out.Close();
}

} // namespace JsonText

namespace {

// "pf", then "plbl" when a label is given and not empty, then both coordinates when both are set.
void WritePosition(JsonTextWriter& out, const Position& position, const std::string* label)
{
    // Without a position format nothing is written, not even the label.
    if (position.positionFormat == kNoPosition) {
        return;
    }
    out.Int("pf", position.positionFormat);
    if (label && !label->empty()) {
        out.Html("plbl", *label);
    }
    // A single set coordinate is not written; both must be present.
    if (position.latitude && position.longitude) {
        out.Double("latitude", *position.latitude);
        out.Double("longitude", *position.longitude);
    }
}

} // namespace

void JsonGenerator::beginDocument(const ReadMode::Message& message)
{
    out_.OpenObject("opt");
    out_.Int("showExpl", options_.ShowItems);
    out_.Int("maxColTbl", options_.maxColTbl);
    out_.Int("maxColDut", options_.maxColDut());
    out_.Close();
    out_.OpenObject("header");
    out_.Html("msgName", message.msgName);
    out_.Html("clas", message.clas);
    out_.Html("cat", message.cat);
    out_.Html("left", message.left);
    out_.Html("centre", message.centre);
    out_.Html("right", message.right);
    out_.Close();
    out_.OpenArray("sections");
    // The "sections" array is now open; endDocument expects the count back at 1.
    open_ = 1;
}

void JsonGenerator::endDocument(const ReadMode::Message& /*message*/)
{
    // A count above 1 means some section was begun but not ended.
    if (open_ != 1) {
        throw std::logic_error("A read-mode document ends inside a section");
    }
    // Only the "sections" array is closed; the object around it belongs to the caller.
    out_.Close();
    open_ = 0;
}

void JsonGenerator::beginSection(const ReadMode::Section& section)
{
    if (open_ == 0) {
        throw std::logic_error("A read-mode section outside a document");
    }
    out_.OpenObject();
    out_.String("id", section.id);
    out_.Int("level", section.level);
    out_.Html("num", section.number);
    out_.Html("head", section.heading);
    out_.String("t", section.kind);
    if (section.unrecognised) {
        out_.Bool("unrec", true);
    }
    // A leaf section puts its contents in "contents". A section with subsections writes them, and
    // then its own contents, into the one "sections" array.
    out_.OpenArray(section.children.empty() ? "contents" : "sections");
    ++open_;
}

void JsonGenerator::endSection(const ReadMode::Section& /*section*/)
{
    // Below 2 only the document's array is open, so no section is there to end.
    if (open_ < 2) {
        throw std::logic_error("A read-mode section ends that was not begun");
    }
    out_.Close(); // its array
    out_.Close(); // the section
    --open_;
}

void JsonGenerator::content(const char* type)
{
    if (open_ == 0) {
        throw std::logic_error("Read-mode content outside a document");
    }
    out_.OpenObject();
    out_.String("typ", type);
}

void JsonGenerator::field(const ReadMode::Field& field, const char* type)
{
    content(type);
    // An empty label is left out, but positionLabel still goes to WritePosition, so a free-text
    // field's position keeps its caption.
    if (!field.label.empty()) {
        out_.Html("lbl", field.label);
    }
    out_.Html("val", field.value);
    WritePosition(out_, field, &field.positionLabel);
    out_.Close();
}

void JsonGenerator::Field(const ReadMode::Field& field)
{
    this->field(field, "fld");
}

void JsonGenerator::WideField(const ReadMode::WideField& field)
{
    this->field(field, "ftf");
}

void JsonGenerator::Table(const ReadMode::Table& table)
{
    content("tbl");
    JsonText::HtmlArray(out_, "hdr", table.header);
    out_.OpenArray("rows");
    for (const auto& row : table.rows) {
        out_.OpenArray();
        for (const auto& cell : row) {
            out_.OpenObject();
            // A covered cell is written as an empty object, so the cells after it keep their
            // column positions.
            if (!cell.covered) { // else under a cell spanning from above
                out_.Html("val", cell.value);
                WritePosition(out_, cell, nullptr);
                // Spans 0 and 1 are both left out; only a cell reaching over further rows carries
                // "span".
                if (cell.span() > 1) {
                    out_.Int("span", cell.span());
                }
            }
            out_.Close();
        }
        out_.Close();
    }
    out_.Close();
    if (!table.notes.empty()) {
        JsonText::Notes(out_, "not", table.notes);
    }
    out_.Close();
}

} // namespace TealProxy::ReadMode
