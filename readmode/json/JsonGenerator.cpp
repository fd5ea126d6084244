#include "readmode/json/JsonGenerator.h"

#include "readmode/text/HtmlText.h"

#include <stdexcept>

namespace TealProxy::ReadMode {

using JsonUtil::NodeKind;

namespace JsonText {

void SetHtml(JsonUtil::Value& object, const char* name, const std::string& text)
{
    JsonUtil::SetString(object, name, escapeHtml(text));
}

void AddHtmlArray(JsonUtil::Value& object, const char* name, const std::vector<std::string>& texts)
{
    JsonUtil::Value& array = JsonUtil::AddNode(object, name, NodeKind::Array);
    for (const auto& text : texts) {
        array.push_back(escapeHtml(text));
    }
}

void AddHtmlRows(JsonUtil::Value& object, const char* name, const std::vector<std::vector<std::string>>& rows)
{
    JsonUtil::Value& array = JsonUtil::AddNode(object, name, NodeKind::Array);
    for (const auto& row : rows) {
        AddHtmlArray(array, nullptr, row);
    }
}

void AddNotes(JsonUtil::Value& object, const char* name, const std::vector<TableNote>& notes)
{
    JsonUtil::Value& array = JsonUtil::AddNode(object, name, NodeKind::Array);
    for (const auto& note : notes) {
        JsonUtil::Value& entry = JsonUtil::AddNode(array, nullptr, NodeKind::Object);
        SetHtml(entry, "ref", note.reference);
        SetHtml(entry, "txt", note.text);
    }
}

void SetDouble(JsonUtil::Value& object, const char* name, double value)
{
    JsonUtil::Value& member = JsonUtil::AddNode(object, name, NodeKind::Object);
    member = value;
}

} // namespace JsonText

namespace {

// "pf", then "plbl" when a label is given and not empty, then both coordinates when both are set.
void WritePosition(JsonUtil::Value& object, const Position& position, const std::string* label)
{
    if (position.positionFormat == kNoPosition) {
        return;
    }
    JsonUtil::SetInt(object, "pf", position.positionFormat);
    if (label && !label->empty()) {
        JsonText::SetHtml(object, "plbl", *label);
    }
    if (position.latitude && position.longitude) {
        JsonText::SetDouble(object, "latitude", *position.latitude);
        JsonText::SetDouble(object, "longitude", *position.longitude);
    }
}

} // namespace

void JsonGenerator::beginDocument(const ReadMode::Message& message)
{
    JsonUtil::Value& opt = JsonUtil::AddNode(result_, "opt", NodeKind::Object);
    JsonUtil::SetInt(opt, "showExpl", options_.ShowItems);
    JsonUtil::SetInt(opt, "maxColTbl", options_.maxColTbl);
    JsonUtil::SetInt(opt, "maxColDut", options_.maxColDut());
    JsonUtil::Value& header = JsonUtil::AddNode(result_, "header", NodeKind::Object);
    JsonText::SetHtml(header, "msgName", message.msgName);
    JsonText::SetHtml(header, "clas", message.clas);
    JsonText::SetHtml(header, "cat", message.cat);
    JsonText::SetHtml(header, "left", message.left);
    JsonText::SetHtml(header, "centre", message.centre);
    JsonText::SetHtml(header, "right", message.right);
    stack_.push_back(&JsonUtil::AddNode(result_, "sections", NodeKind::Array));
}

void JsonGenerator::endDocument(const ReadMode::Message& /*message*/) {}

void JsonGenerator::beginSection(const ReadMode::Section& section)
{
    if (stack_.empty()) {
        throw std::logic_error("A read-mode section outside a document");
    }
    JsonUtil::Value& object = JsonUtil::AddNode(*stack_.back(), nullptr, NodeKind::Object);
    JsonUtil::SetString(object, "id", section.id);
    JsonUtil::SetInt(object, "level", section.level);
    JsonText::SetHtml(object, "num", section.number);
    JsonText::SetHtml(object, "head", section.heading);
    JsonUtil::SetString(object, "t", section.kind);
    if (section.unrecognised) {
        JsonUtil::SetBool(object, "unrec", true);
    }
    stack_.push_back(
        &JsonUtil::AddNode(object, section.children.empty() ? "contents" : "sections", NodeKind::Array));
}

void JsonGenerator::endSection(const ReadMode::Section& /*section*/)
{
    if (!stack_.empty()) {
        stack_.pop_back();
    }
}

JsonUtil::Value& JsonGenerator::content(const char* type)
{
    if (stack_.empty()) {
        throw std::logic_error("Read-mode content outside a document");
    }
    JsonUtil::Value& object = JsonUtil::AddNode(*stack_.back(), nullptr, NodeKind::Object);
    JsonUtil::SetCString(object, "typ", type);
    return object;
}

void JsonGenerator::field(const ReadMode::Field& field, const char* type)
{
    JsonUtil::Value& object = content(type);
    if (!field.label.empty()) {
        JsonText::SetHtml(object, "lbl", field.label);
    }
    JsonText::SetHtml(object, "val", field.value);
    WritePosition(object, field, &field.positionLabel);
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
    JsonUtil::Value& object = content("tbl");
    JsonText::AddHtmlArray(object, "hdr", table.header);
    JsonUtil::Value& rows = JsonUtil::AddNode(object, "rows", NodeKind::Array);
    for (const auto& row : table.rows) {
        JsonUtil::Value& cells = JsonUtil::AddNode(rows, nullptr, NodeKind::Array);
        for (const auto& cell : row) {
            JsonUtil::Value& entry = JsonUtil::AddNode(cells, nullptr, NodeKind::Object);
            if (!cell) {
                continue; // covered by a cell spanning from above
            }
            JsonText::SetHtml(entry, "val", cell->value);
            WritePosition(entry, *cell, nullptr);
            if (cell->span() > 1) {
                JsonUtil::SetInt(entry, "span", cell->span());
            }
        }
    }
    if (!table.notes.empty()) {
        JsonText::AddNotes(object, "not", table.notes);
    }
}

} // namespace TealProxy::ReadMode
