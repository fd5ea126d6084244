// Builds one read-mode model: owns the Message, keeps the stack of open sections and numbers the
// sections that stay; makes the model fields, captions and headings of message nodes, and puts
// finished tables into sections. One parse, one thread; the document must outlive the builder,
// the options are copied. Engine failures (legal values) propagate as Forms::Engine::Exception.
#pragma once

#include "proxy/definition/MsgDefHelper.h"
#include "readmode/ReadModeOptions.h"
#include "readmode/model/Model.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace TealProxy::ReadMode {

using Forms::Engine::MtfNode;

class ReadModeBuilder
{
public:
    ReadModeBuilder(MsgDefHelper& document, const ReadModeOptions& options);
    ReadModeBuilder(const ReadModeBuilder&) = delete;
    ReadModeBuilder& operator=(const ReadModeBuilder&) = delete;

    MsgDefHelper& document() const { return document_; }
    const ReadModeOptions& options() const { return options_; }
    Message& message() { return message_; }
    const Message& message() const { return message_; }

    // ---- Sections.
    // Opens a section inside the innermost open one (or at the top); valid until closed.
    Section& newSection(const std::string& heading, const std::string& id, const std::string& kind);
    // Closes the innermost open section: dropped when it holds nothing, else numbered (at the
    // top) or kept as a subsection of the section now innermost.
    void closeSection();
    static bool isAmplification(const MtfNode* node);
    static bool isNarrative(const MtfNode* node);

    // ---- Tables: pads rows, drops empty columns and rows, then adds the table to the section's
    // contents; a table left without captions adds its notes as free-text fields instead.
    void addTable(std::unique_ptr<Table> table, Section& section) const;

    // ---- Field texts.
    // What a field node shows: its value (with the explanation of a coded value), its position
    // data and its caption. The captions are the builder's own and live as long as it does.
    struct FieldContent
    {
        std::string value;
        Position position;
        const std::string& label;   // the caption; "" in a free-text set
        const std::string& caption; // always the caption
        bool wide = false;          // a free-text value drawn across the page
    };
    // The content of a field node; nullopt for the first field of a GENTEXT set. For a handler that
    // puts the value into a cell or matrix: it makes no model node and copies no caption.
    std::optional<FieldContent> fieldContent(const MtfNode* node);
    // The model field of a field node; null for the first field of a GENTEXT set.
    std::unique_ptr<Field> buildField(const MtfNode* node);
    // The description of a coded value from the legal values (the template's own descriptions
    // first); "" when there is none. Legal values are fetched once per field definition; the text
    // lives as long as the builder.
    const std::string& explanation(const Forms::Engine::FieldDefEntry& definition, const std::string& value,
                                   const MtfNode* node);
    std::string convertCaption(const std::string& text) const;
    std::string setHeading(const MtfNode* set) const;
    std::string segmentHeading(const MtfNode* segment) const;
    // Empty, only the no-data marker, or "&nbsp;".
    bool isEmptyValue(const std::string& text) const;

    void setPositionsEnabled(bool enabled) { positionsEnabled_ = enabled; }

private:
    using Explanations = std::map<std::string, std::string>;
    // What every field at one place of a set kind shares: its definition and its caption.
    struct FieldPlace
    {
        const Forms::Engine::FieldDefEntry* definition = nullptr;
        bool skipped = false; // the first field of a GENTEXT set
        bool freeText = false;
        std::string caption;
    };
    // The place of the field node's set number and field number, worked out on first use.
    const FieldPlace& fieldPlace(const MtfNode* node);

    bool isEmptyCell(const TableCell& cell) const;
    bool isFreeText(int setNumber, const std::string& setKey) const;
    Explanations& explanations(const Forms::Engine::FieldDefEntry& definition, const MtfNode* node);

    MsgDefHelper& document_;
    const ReadModeOptions options_; // a copy: callers often pass a temporary
    Message message_;
    std::vector<std::unique_ptr<Section>> openSections_;
    int nextTopNumber_ = 1;
    std::map<std::string, Explanations> explanationCache_;
    mutable std::unordered_map<std::string, std::string> captionCache_;
    // By set number and field number: a large message repeats a few kinds of set many times.
    std::unordered_map<std::uint64_t, FieldPlace> fieldPlaces_;
    bool positionsEnabled_ = false;
};

} // namespace TealProxy::ReadMode
