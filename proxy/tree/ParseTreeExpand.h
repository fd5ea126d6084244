// The browser's JSON tree of a message: segments, sets, field groups and fields of the parse tree,
// with placeholders ("ghosts") for what the definition would still allow, for the whole message
// or for the part around one node. The constructor does the whole walk into the caller's object,
// either a JSON value or the text of one.
#pragma once

#include "base/mtf/MtfVisitor.h"
#include "proxy/json/JsonUtil.h"
#include "proxy/tree/TreeWriter.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Forms::Engine {
struct _GHOST_ITEM_T;
struct FieldDefEntry;
struct SET_DEFINITION_T;
} // namespace Forms::Engine

namespace TealProxy {

class ProxyDocument;

struct TreeExpandOptions
{
    // The focus node: its subtree (or the node itself with includeNode); with anchorOnly it is
    // only the node whose children and ghosts go to "ghosts". Null for the whole message.
    Forms::Engine::MtfNode* node = nullptr;
    bool includeNode = false;
    // Also field groups after the focus node among its siblings, and their fields.
    bool includeFollowing = false;
    // Segments inside the output are shown with their children.
    bool recurse = false;
    bool anchorOnly = false;
    // Empty "sets" and "fields" arrays ahead of "message".
    bool withLists = false;
    // Segments, sets and field groups without data are left out (they keep their ghost places).
    bool excludeEmptyElements = false;
    bool excludeGhosts = false;
    bool excludeDataPickers = false;
    // "custom" also asks for "names".
    std::string mode;
};

// Writes to the message list: straight to the text writer when the tree is written as text, so
// that its members inline into the walk, and through the writers' interface otherwise.
class MessageWriter
{
public:
    void Write(std::unique_ptr<ValueTreeWriter> writer)
    {
        text_ = nullptr;
        writer_ = std::move(writer);
    }
    void Write(std::unique_ptr<TextTreeWriter> writer)
    {
        text_ = writer.get();
        writer_ = std::move(writer);
    }
    // Ends the writing: a text writer leaves its text holding exactly what it wrote.
    void Finish()
    {
        text_ = nullptr;
        writer_.reset();
    }
    TreeWriter& Any() const { return *writer_; }

    // Names are given as blocks (see TreeWriter.h): the text writer copies them whole.
    void OpenElement(const ElementType& type, int setNumber)
    {
        text_ ? text_->OpenElement(type, setNumber) : writer_->OpenElement(type.Name(), setNumber);
    }
    void OpenArray(const MemberName& name)
    {
        text_ ? text_->OpenArray(name) : writer_->OpenArray(name.Name());
    }
    void Close() { text_ ? text_->Close() : writer_->Close(); }
    void String(const MemberName& name, std::string_view value)
    {
        text_ ? text_->String(name, value) : writer_->String(name.Name(), value);
    }
    void Int(const MemberName& name, int value)
    {
        text_ ? text_->Int(name, value) : writer_->Int(name.Name(), value);
    }
    void Bool(const MemberName& name, bool value)
    {
        text_ ? text_->Bool(name, value) : writer_->Bool(name.Name(), value);
    }
    void Id(const Forms::Engine::MtfNode* node) { text_ ? text_->Id(node) : writer_->Id(node); }

private:
    std::unique_ptr<TreeWriter> writer_;
    // The same writer when it writes text; null otherwise.
    TextTreeWriter* text_ = nullptr;
};

class ParseTreeExpand final : public Forms::Engine::MtfVisitor
{
public:
    using MtfNode = Forms::Engine::MtfNode;
    using GhostItem = Forms::Engine::_GHOST_ITEM_T;

    // Adds to result, in order: "sets" and "fields" (withLists), "message", "names" (focus on a
    // field, or mode "custom"), "ghosts" (anchorOnly, or includeNode on another focus). Members
    // already in result stay.
    ParseTreeExpand(ProxyDocument& document, Forms::Engine::MtfTree& tree, JsonUtil::Value& result,
                    const TreeExpandOptions& options);
    // The same members written as text, exactly as JsonUtil::Write would write them in that
    // object: out holds the start of an object ("{" and any members before these) and is left
    // open after them.
    ParseTreeExpand(ProxyDocument& document, Forms::Engine::MtfTree& tree, std::string& out,
                    const TreeExpandOptions& options);

    void VisitField(MtfNode* field) override;
    void VisitFieldGroup(MtfNode* group) override;
    void VisitSet(MtfNode* set) override;
    void VisitSegment(MtfNode* segment) override;
    int VisitMessage(Forms::Engine::MtfTree& tree) override;

private:
    ParseTreeExpand(ProxyDocument& document, const TreeExpandOptions& options);

    bool EmitTest(const MtfNode* node) const;
    void UpdateReached(const MtfNode* node);
    bool FocusPrecedes(const MtfNode* node) const;
    // Emits or hands to "ghosts" every ghost item at the current position.
    void FlushGhosts(bool toContainer, const MtfNode* ghostAnchor);
    // Writes through the message's writer or the ghosts' list.
    template <typename Writer>
    void EmitGhost(const GhostItem& item, Writer& target);
    // An element left out as empty still takes its place among the ghost positions.
    void SkipEmpty(const MtfNode* node);
    // A set in its segment's summary: one more set, and narrative or remarks when it is one.
    void CountSet(int setNumber);
    // What a subtree adds to its segment's summary (sets, narrative and remarks), for a subtree
    // of which nothing is written: only the counts of the full walk, without its visits.
    void CountUnwritten(const MtfNode* node);
    // Whether the node has a place among the engine's ghost positions.
    bool TakesGhostPlace(const MtfNode* node) const;
    void AddName(const MtfNode* node, int setNumber);
    // The document's field definition; the set's definition is looked up once for a run of
    // fields of one set, as the walk meets them.
    const Forms::Engine::FieldDefEntry* FieldDefinition(int setNumber, int fieldNumber);

    ProxyDocument& document_;
    // Which lists the options ask for.
    bool withLists_;
    bool withNames_;
    bool withGhosts_;
    // The lists being written; names_ and ghosts_ only when asked for. Objects of the message
    // go into its innermost open array.
    MessageWriter message_;
    std::unique_ptr<TreeWriter> names_;
    std::unique_ptr<TreeWriter> ghosts_;
    MtfNode* focus_ = nullptr;
    int narrativeCount_ = 0;
    int remarksCount_ = 0;
    int setCount_ = 0;
    bool inScope_ = false;
    bool includeNode_;
    bool includeFollowing_;
    bool recurse_;
    const MtfNode* anchor_ = nullptr;
    int component_ = 0;
    bool reached_ = false;
    bool excludeEmptyElements_;
    bool excludeGhosts_;
    bool excludeDataPickers_;
    std::vector<int> positions_{0};
    GhostItem* currentGhost_ = nullptr;
    std::vector<GhostItem*> ghostStack_;
    int lastSetNumber_ = -1;
    const Forms::Engine::SET_DEFINITION_T* lastSetDefinition_ = nullptr;
};

} // namespace TealProxy
