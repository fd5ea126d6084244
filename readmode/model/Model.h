// The read-mode model: a message as numbered sections holding labelled fields, tables and the
// special matrices, built by the message parser and walked by an output visitor.
//
// Contract: every text in the model is plain text exactly as it came from the message, the
// template or the definitions (no HTML escaping, line feeds kept); the writer that outputs it
// escapes it for its target. Parents own their children (unique_ptr); a covered table cell is a
// position under a cell spanning rows above it. Coordinates are unset
// (std::nullopt) unless the value is a recognised latitude and longitude.
#pragma once

#include "readmode/model/Visitor.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TealProxy::ReadMode {

class Node
{
public:
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node() = default;
    virtual void accept(Visitor& visitor) const = 0;
};

using NodeList = std::vector<std::unique_ptr<Node>>;

// A node with owned children; its own accept walks them in order.
class SectionBase : public Node
{
public:
    void accept(Visitor& visitor) const override;

    NodeList children;
};

// The root: the top-level sections and the header band texts.
class Message : public SectionBase
{
public:
    void accept(Visitor& visitor) const override;

    std::string msgName; // title shown at the top
    std::string clas;    // classification line
    std::string cat;     // category line
    std::string left;    // exercise nickname or operation codeword
    std::string centre;  // exercise or operation line, originator, identification
    std::string right;   // originator
};

// A section made from a segment ("SEG") or a set ("SET"). children are the subsections, which a
// walk visits before the contents.
class Section : public SectionBase
{
public:
    Section(std::string heading, std::string id, std::string kind)
        : kind(std::move(kind)), id(std::move(id)), heading(std::move(heading))
    {
    }
    void accept(Visitor& visitor) const override;

    int level = 0;
    std::string kind;   // "SEG" or "SET"
    std::string id;     // element id of the segment or set node
    std::string number; // "1", "1.2", ...
    std::string heading;
    NodeList contents; // fields, tables and matrices in message order
    bool keepTogether = false;
    bool unrecognised = false; // stands for the unrecognised set (995)
};

// What positionFormat says a value is.
enum PositionFormat : int
{
    kNoPosition = 0,
    kLatitudeLongitude = 1,
    kMgrs = 2,
    kUtm = 3,
    kPolarGrid = 4,
};

// Position data of a field or cell.
struct Position
{
    int positionFormat = kNoPosition;
    std::optional<double> latitude;  // degrees, south negative
    std::optional<double> longitude; // degrees, west negative
};

// A labelled value. label is empty for free-text fields; positionLabel always holds the caption.
class Field : public Node, public Position
{
public:
    Field() = default;
    Field(const std::string& caption, std::string value)
        : label(caption), positionLabel(caption), value(std::move(value))
    {
    }
    void accept(Visitor& visitor) const override;

    std::string label;
    std::string positionLabel;
    std::string value;
};

// A free-text value drawn across the page; the same data as a Field.
class WideField : public Field
{
public:
    using Field::Field;
    void accept(Visitor& visitor) const override;
};

// A cell of a Table, held in its row. A plain cell spans no rows (span 0); a cell of a repeatable
// set's base row spans the rows its field groups add below it (span 1 and more). A covered cell is
// a position under a cell spanning rows above it: it holds nothing and no writer draws it.
class TableCell : public Position
{
public:
    TableCell() = default;
    explicit TableCell(std::string value) : value(std::move(value)) {}
    // A cell spanning the given number of rows, at least 1.
    static TableCell Spanning(std::string value = {}, int rows = 1)
    {
        TableCell cell(std::move(value));
        cell.rowSpan = rows;
        return cell;
    }
    static TableCell Covered()
    {
        TableCell cell;
        cell.covered = true;
        return cell;
    }
    void extendSpan()
    {
        if (rowSpan > 0) {
            ++rowSpan;
        }
    }
    int span() const { return rowSpan; }

    std::string value;
    int rowSpan = 0;
    bool covered = false;
};

// The cells lie in their rows rather than each in a block of its own: a large message's tables
// have hundreds of thousands of them, and every pass over a table then reads them in order.
using TableRow = std::vector<TableCell>;

struct TableNote
{
    std::string reference; // "1)", "2)", ...
    std::string text;
};

// A table. In the model its header holds at least one caption, it has rows, and all rows have
// the same length (the header may be shorter: the last, notes column has no caption).
class Table : public Node
{
public:
    void accept(Visitor& visitor) const override;
    // Appends a note and gives its reference: "1)" for the first, "2)" for the second, ...
    std::string addNote(const std::string& text);

    std::vector<std::string> header;
    std::vector<TableRow> rows;
    std::vector<TableNote> notes;
    std::string amplificationCaption;
};

} // namespace TealProxy::ReadMode
