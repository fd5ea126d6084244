// The parse tree as the browser's JSON tree.
//
// Each list is written strictly nested (see TreeWriter.h): an element's object is opened, its
// members and its children follow, and it is closed before anything else goes into its array.
#include "proxy/tree/ParseTreeExpand.h"

#include "proxy/definition/NodeLinking.h"
#include "proxy/document/ProxyDocument.h"

#include <cstddef>
#include <string>

namespace TealProxy {

using namespace Forms::Engine;

namespace {

// Room left after a written tree for the members its caller closes the answer with (the undo
// state and the like), a few hundred bytes.
constexpr std::size_t kClosingRoom = 4096;

// The names the tree is written with.
constexpr ElementType kSegment("SEG");
constexpr ElementType kSet("SET");
constexpr ElementType kFieldGroup("FGR");
constexpr ElementType kField("FLD");
constexpr MemberName kChildren("children");
constexpr MemberName kReplacementName("replacementName");
constexpr MemberName kSetCount("sets");
constexpr MemberName kCommented("commented");
constexpr MemberName kSetId("setId");
constexpr MemberName kUnrecognisedName("unrecognisedSectionName");
constexpr MemberName kFieldNumber("an");
constexpr MemberName kComponentNumber("can");
constexpr MemberName kExpandable("exp");
constexpr MemberName kValue("v");
constexpr MemberName kPicker("picker");
constexpr MemberName kPickerFormat("pickerFormat");

// Adds "replacementName" unless the name is empty.
template <typename Writer>
void AddReplacementName(Writer& object, const std::string& name)
{
    if (!name.empty()) {
        object.String(kReplacementName, name);
    }
}

bool IsFieldKind(const MtfNode* node)
{
    const int type = node->GetType();
    return type == kMtfComposite || type == kMtfField || type == kMtfPlainField || type == kMtfSubfield;
}

// Opens the next member of an object's text, written as "name":[ after a comma unless it is the
// object's first.
void OpenMemberArray(std::string& out, const char* name)
{
    if (out.back() != '{') {
        out += ',';
    }
    out += '"';
    out += name;
    out += "\":[";
}

} // namespace

ParseTreeExpand::ParseTreeExpand(ProxyDocument& document, const TreeExpandOptions& options)
    : document_(document), focus_(options.anchorOnly ? nullptr : options.node),
      inScope_(options.node == nullptr && !options.anchorOnly), includeNode_(options.includeNode),
      includeFollowing_(options.includeFollowing), recurse_(options.recurse),
      excludeEmptyElements_(options.excludeEmptyElements), excludeGhosts_(options.excludeGhosts),
      excludeDataPickers_(options.excludeDataPickers)
{
    if (options.anchorOnly) {
        anchor_ = options.node;
    } else if (focus_ && !IsFieldKind(focus_)) {
        anchor_ = focus_->parent;
    }
    currentGhost_ = document_.GetGhostItems();
    withLists_ = options.withLists;
    withNames_ = (focus_ && IsFieldKind(focus_)) || options.mode == "custom";
    withGhosts_ = options.anchorOnly || (focus_ && !IsFieldKind(focus_) && includeNode_);
}

ParseTreeExpand::ParseTreeExpand(ProxyDocument& document, MtfTree& tree, JsonUtil::Value& result,
                                 const TreeExpandOptions& options)
    : ParseTreeExpand(document, options)
{
    // Every member is created before any pointer into the result is taken.
    const auto addList = [&result](const char* name) {
        JsonUtil::AddNode(result, name, JsonUtil::NodeKind::Array);
    };
    if (withLists_) {
        addList("sets");
        addList("fields");
    }
    addList("message");
    if (withNames_) {
        addList("names");
    }
    if (withGhosts_) {
        addList("ghosts");
    }
    // The object's members keep their places from here on.
    for (auto& item : result.items()) {
        if (item.key() == "message") {
            message_.Write(std::make_unique<ValueTreeWriter>(item.value()));
        } else if (item.key() == "names" && withNames_) {
            names_ = std::make_unique<ValueTreeWriter>(item.value());
        } else if (item.key() == "ghosts" && withGhosts_) {
            ghosts_ = std::make_unique<ValueTreeWriter>(item.value());
        }
    }
    ParseTreeExpand::VisitMessage(tree);
}

ParseTreeExpand::ParseTreeExpand(ProxyDocument& document, MtfTree& tree, std::string& out,
                                 const TreeExpandOptions& options)
    : ParseTreeExpand(document, options)
{
    if (withLists_) {
        OpenMemberArray(out, "sets");
        out += ']';
        OpenMemberArray(out, "fields");
        out += ']';
    }
    // The message goes straight into out; names and ghosts, written meanwhile, follow it.
    OpenMemberArray(out, "message");
    message_.Write(std::make_unique<TextTreeWriter>(out));
    std::string namesText;
    std::string ghostsText;
    if (withNames_) {
        names_ = std::make_unique<TextTreeWriter>(namesText);
    }
    if (withGhosts_) {
        ghosts_ = std::make_unique<TextTreeWriter>(ghostsText);
    }
    ParseTreeExpand::VisitMessage(tree);
    // Finished writers leave their texts holding exactly what they wrote.
    message_.Finish();
    names_.reset();
    ghosts_.reset();
    // The lists written beside the message can be as long as it (the ghosts of a large message):
    // room for them and the caller's closing members is made once, so the answer is not copied
    // again on each of the appends below.
    out.reserve(out.size() + namesText.size() + ghostsText.size() + kClosingRoom);
    out += ']';
    if (withNames_) {
        OpenMemberArray(out, "names");
        out += namesText;
        out += ']';
    }
    if (withGhosts_) {
        OpenMemberArray(out, "ghosts");
        out += ghostsText;
        out += ']';
    }
}

bool ParseTreeExpand::EmitTest(const MtfNode* node) const
{
    return inScope_ || (includeNode_ && node == focus_);
}

void ParseTreeExpand::UpdateReached(const MtfNode* node)
{
    if (!reached_) {
        reached_ = node == focus_;
    }
}

bool ParseTreeExpand::FocusPrecedes(const MtfNode* node) const
{
    if (!node || !node->parent || !focus_) {
        return false;
    }
    for (const MtfNode* child = node->parent->GetFirstChild(); child; child = child->next) {
        if (child == node) {
            return false;
        }
        if (child == focus_) {
            return true;
        }
    }
    return false;
}

void ParseTreeExpand::AddName(const MtfNode* node, int setNumber)
{
    names_->OpenObject();
    names_->String(NodeIdText(node), document_.DisplaySectionName(setNumber, node));
    names_->Close();
}

const FieldDefEntry* ParseTreeExpand::FieldDefinition(int setNumber, int fieldNumber)
{
    if (setNumber != lastSetNumber_) {
        lastSetNumber_ = setNumber;
        lastSetDefinition_ = document_.GetSetDefinitionById(setNumber);
    }
    return lastSetDefinition_ ? lastSetDefinition_->Field(fieldNumber) : nullptr;
}

void ParseTreeExpand::FlushGhosts(bool toContainer, const MtfNode* ghostAnchor)
{
    while (currentGhost_ && currentGhost_->position == positions_.back()) {
        if (toContainer) {
            EmitGhost(*currentGhost_, message_);
        } else if (ghosts_ && anchor_ == ghostAnchor) {
            EmitGhost(*currentGhost_, *ghosts_);
        }
        currentGhost_ = currentGhost_->next;
    }
}

void ParseTreeExpand::SkipEmpty(const MtfNode* node)
{
    // The engine placed its ghost items around every node of the tree, empty ones included: the
    // node is not shown, but its place is counted so that later ghosts keep theirs.
    if (!TakesGhostPlace(node)) {
        return;
    }
    if (!excludeGhosts_) {
        FlushGhosts(inScope_, node->parent);
    }
    ++positions_.back();
}

bool ParseTreeExpand::TakesGhostPlace(const MtfNode* node) const
{
    // The engine counts the nodes of the definition's entries; free-text sets (AMPN, NARR, RMKS,
    // unrecognised lines) stay with the set they follow.
    return document_.GetSetDefinitionEntry(node->GetSetNumber()) != nullptr;
}

template <typename Writer>
void ParseTreeExpand::EmitGhost(const GhostItem& item, Writer& target)
{
    // Ghost segments open at "(START)" and close at "(END)"; a range may stop inside one.
    int openSegments = 0;
    for (int i = item.first; i <= item.last; ++i) {
        const MsgDefSetEntry* entry = document_.GetSetDefinitionEntry(i);
        const std::string_view shortName = entry ? std::string_view(entry->shortName) : std::string_view();
        if (shortName == "(END)") {
            if (openSegments > 0) {
                target.Close(); // its children
                target.Close(); // the segment
                --openSegments;
            }
            continue;
        }
        const bool segment = shortName == "(START)";
        target.OpenElement(segment ? kSegment : kSet, i);
        AddReplacementName(target, document_.SectionNames().NameForId(i));
        if (segment) {
            target.OpenArray(kChildren);
            ++openSegments;
        } else {
            target.Close();
        }
    }
    for (; openSegments > 0; --openSegments) {
        target.Close();
        target.Close();
    }
}

void ParseTreeExpand::VisitSegment(MtfNode* segment)
{
    if (!segment) {
        return;
    }
    if (excludeEmptyElements_ && !document_.HasValue(segment)) {
        SkipEmpty(segment);
        return;
    }
    const bool savedReached = reached_;
    const bool savedInScope = inScope_;
    UpdateReached(segment);
    const bool emit = EmitTest(segment);
    const int pn = segment->GetSetNumber();

    if (!excludeGhosts_) {
        FlushGhosts(savedInScope, segment->parent);
    }
    if (ghosts_ && anchor_ == segment->parent) {
        ghosts_->OpenElement(kSegment, pn);
        ghosts_->Id(segment);
        ghosts_->Close();
    }

    ++positions_.back();
    ghostStack_.push_back(currentGhost_);
    if (currentGhost_ && currentGhost_->position == positions_.back() && currentGhost_->children) {
        currentGhost_ = currentGhost_->children;
    } else {
        currentGhost_ = nullptr;
    }
    positions_.push_back(0);

    // A segment shown inside the output without its children is summed up after them; nothing
    // of the message is written meanwhile, as its children are out of scope.
    const bool withChildren = emit && (!savedInScope || recurse_);
    if (emit) {
        message_.OpenElement(kSegment, pn);
        message_.Id(segment);
        AddReplacementName(message_, document_.DisplaySectionName(pn, segment));
        if (withChildren) {
            message_.OpenArray(kChildren);
        }
    }

    inScope_ = segment == focus_ || (savedInScope && recurse_);
    const int setsBefore = setCount_;
    const int narrativeBefore = narrativeCount_;
    const int remarksBefore = remarksCount_;
    if (!inScope_ && focus_ == nullptr && !names_ && !ghosts_) {
        // Out of scope with no focus, names or ghosts to find: the walk would write nothing, and
        // the ghost places it moves are put back below. Most of a large message is here.
        for (const MtfNode* child = segment->GetFirstChild(); child; child = child->next) {
            CountUnwritten(child);
        }
    } else {
        MtfVisitor::VisitSegment(segment);
    }

    if (emit && !withChildren) {
        message_.Int(kSetCount, setCount_ - setsBefore);
        if (narrativeCount_ != narrativeBefore || remarksCount_ != remarksBefore) {
            message_.Bool(kCommented, true);
        }
        message_.Close();
    }
    if (names_ && !savedReached && reached_) {
        AddName(segment, pn);
    }
    if (!excludeGhosts_) {
        FlushGhosts(inScope_, segment);
    }
    if (withChildren) {
        message_.Close();
        message_.Close();
    }

    currentGhost_ = ghostStack_.back();
    ghostStack_.pop_back();
    positions_.pop_back();
    inScope_ = savedInScope;
}

void ParseTreeExpand::CountSet(int setNumber)
{
    ++setCount_;
    if (setNumber == kNarrSetId) {
        ++narrativeCount_;
    } else if (setNumber == kRmksSetId) {
        ++remarksCount_;
    }
}

void ParseTreeExpand::CountUnwritten(const MtfNode* node)
{
    const int type = node->GetType();
    if ((type != kMtfSegment && type != kMtfSet) || (excludeEmptyElements_ && !document_.HasValue(node))) {
        return;
    }
    if (type == kMtfSet) {
        // A set holds fields and field groups only: no reader makes a set inside a set, and an
        // insertion that would is refused. Its fields are not touched.
        CountSet(node->GetSetNumber());
        return;
    }
    for (const MtfNode* child = node->GetFirstChild(); child; child = child->next) {
        CountUnwritten(child);
    }
}

void ParseTreeExpand::VisitSet(MtfNode* set)
{
    if (!set) {
        return;
    }
    if (excludeEmptyElements_ && !document_.HasValue(set)) {
        SkipEmpty(set);
        return;
    }
    const bool savedReached = reached_;
    const bool savedInScope = inScope_;
    UpdateReached(set);
    const bool emit = EmitTest(set);
    const int pn = set->GetSetNumber();
    CountSet(pn);

    if (TakesGhostPlace(set)) {
        if (!excludeGhosts_) {
            FlushGhosts(savedInScope, set->parent);
        }
        ++positions_.back();
    }
    if (ghosts_ && anchor_ == set->parent) {
        ghosts_->OpenElement(kSet, pn);
        ghosts_->Id(set);
        AddReplacementName(*ghosts_, document_.DisplaySectionName(pn, set));
        ghosts_->Close();
    }
    if (emit) {
        message_.OpenElement(kSet, pn);
        message_.String(kSetId, document_.GetSetKey(pn));
        if (IsUnrecognisedSetId(pn)) {
            message_.String(kUnrecognisedName, set->GetName());
        }
        message_.Id(set);
        AddReplacementName(message_, document_.DisplaySectionName(pn, set));
        message_.OpenArray(kChildren);
    }

    inScope_ = savedInScope || set == focus_;
    MtfVisitor::VisitSet(set);

    if (names_ && !savedReached && reached_) {
        AddName(set, pn);
    }
    if (emit) {
        message_.Close();
        message_.Close();
    }
    inScope_ = savedInScope;
}

void ParseTreeExpand::VisitFieldGroup(MtfNode* group)
{
    if (!group || (excludeEmptyElements_ && !document_.HasValue(group))) {
        return;
    }
    const bool savedInScope = inScope_;
    UpdateReached(group);
    const bool emit = EmitTest(group) || (includeFollowing_ && FocusPrecedes(group));
    if (emit) {
        message_.OpenElement(kFieldGroup, group->GetSetNumber());
        message_.Int(kFieldNumber, group->GetFieldNumber());
        message_.Id(group);
        message_.OpenArray(kChildren);
    }
    inScope_ = savedInScope || group == focus_;
    MtfVisitor::VisitFieldGroup(group);
    if (emit) {
        message_.Close();
        message_.Close();
    }
    inScope_ = savedInScope;
}

void ParseTreeExpand::VisitField(MtfNode* field)
{
    if (!field) {
        return;
    }
    const bool savedInScope = inScope_;
    UpdateReached(field);
    const int type = field->GetType();
    const bool emit = EmitTest(field) || (includeFollowing_ && FocusPrecedes(field->parent));
    if (emit) {
        const int pn = field->GetSetNumber();
        const int an = field->GetFieldNumber();
        message_.OpenElement(kField, pn);
        message_.Int(kFieldNumber, an);
        if (component_ > 0) {
            message_.Int(kComponentNumber, component_);
        }
        if (type == kMtfComposite || type == kMtfField) {
            message_.Bool(kExpandable, true);
        }
        message_.Id(field);
        if (const char* text = field->GetText()) {
            message_.String(kValue, text);
        }
        if (type != kMtfComposite && !excludeDataPickers_) {
            if (const FieldDefEntry* entry = FieldDefinition(pn, an)) {
                if (!entry->pickerName.empty()) {
                    message_.String(kPicker, entry->pickerName);
                }
                if (!entry->pickerFormat.empty()) {
                    message_.String(kPickerFormat, entry->pickerFormat);
                }
            }
        }
        if (type == kMtfComposite) {
            message_.OpenArray(kChildren);
        } else {
            message_.Close();
        }
    }
    inScope_ = savedInScope || field == focus_;
    if (type == kMtfComposite) {
        component_ = 0;
        for (MtfNodeIterator it(field->GetFirstChild()); !it.AtEnd(); it.Next()) {
            ++component_;
            VisitField(it.Current());
        }
        component_ = 0;
        if (emit) {
            message_.Close();
            message_.Close();
        }
    }
    inScope_ = savedInScope;
}

int ParseTreeExpand::VisitMessage(MtfTree& tree)
{
    const int walked = MtfVisitor::VisitMessage(tree);
    if (!excludeGhosts_) {
        FlushGhosts(inScope_, nullptr);
    }
    return walked;
}

} // namespace TealProxy
