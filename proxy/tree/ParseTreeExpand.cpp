// The parse tree as the browser's JSON tree.
//
// Every array that receives objects is held by pointer while its parent object gains no further
// members, so the pointers stay valid while objects are appended deeper down.
#include "proxy/tree/ParseTreeExpand.h"

#include "proxy/definition/NodeLinking.h"
#include "proxy/document/ProxyDocument.h"

namespace TealProxy {

using namespace Forms::Engine;

namespace {

bool IsFieldKind(const MtfNode* node)
{
    const int type = node->GetType();
    return type == kMtfComposite || type == kMtfField || type == kMtfPlainField || type == kMtfSubfield;
}

JsonUtil::Value& AddObject(JsonUtil::Value& array)
{
    return JsonUtil::AddNode(array, nullptr, JsonUtil::NodeKind::Object);
}

JsonUtil::Value& AddArray(JsonUtil::Value& object, const char* name)
{
    return JsonUtil::AddNode(object, name, JsonUtil::NodeKind::Array);
}

} // namespace

ParseTreeExpand::ParseTreeExpand(ProxyDocument& document, MtfTree& tree, JsonUtil::Value& result,
                                 const TreeExpandOptions& options)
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

    // Every member is created before any pointer into the result is taken.
    if (options.withLists) {
        AddArray(result, "sets");
        AddArray(result, "fields");
    }
    AddArray(result, "message");
    const bool withNames = (focus_ && IsFieldKind(focus_)) || options.mode == "custom";
    const bool withGhosts = options.anchorOnly || (focus_ && !IsFieldKind(focus_) && includeNode_);
    if (withNames) {
        AddArray(result, "names");
    }
    if (withGhosts) {
        AddArray(result, "ghosts");
    }
    // The object's members keep their places from here on.
    for (auto& item : result.items()) {
        if (item.key() == "message") {
            message_ = &item.value();
        } else if (item.key() == "names" && withNames) {
            names_ = &item.value();
        } else if (item.key() == "ghosts" && withGhosts) {
            ghosts_ = &item.value();
        }
    }
    container_ = message_;
    ParseTreeExpand::VisitMessage(tree);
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

void ParseTreeExpand::AddReplacementName(JsonUtil::Value& object, const std::string& name)
{
    if (!name.empty()) {
        JsonUtil::SetString(object, "replacementName", name);
    }
}

void ParseTreeExpand::AddName(const MtfNode* node, int setNumber)
{
    JsonUtil::Value& entry = AddObject(*names_);
    JsonUtil::SetString(entry, NodeIdText(node), document_.DisplaySectionName(setNumber, node));
}

void ParseTreeExpand::FlushGhosts(bool toContainer, const MtfNode* ghostAnchor)
{
    while (currentGhost_ && currentGhost_->position == positions_.back()) {
        if (toContainer) {
            EmitGhost(*currentGhost_, *container_);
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

void ParseTreeExpand::EmitGhost(const GhostItem& item, JsonUtil::Value& target)
{
    // Ghost segments open at "(START)" and close at "(END)"; a range may stop inside one.
    std::vector<JsonUtil::Value*> targets{&target};
    for (int i = item.first; i <= item.last; ++i) {
        const MsgDefSetEntry* entry = document_.GetSetDefinitionEntry(i);
        const std::string shortName = entry ? entry->shortName : std::string();
        if (shortName == "(END)") {
            if (targets.size() > 1) {
                targets.pop_back();
            }
            continue;
        }
        JsonUtil::Value& object = AddObject(*targets.back());
        const bool segment = shortName == "(START)";
        JsonUtil::SetString(object, "t", segment ? "SEG" : "SET");
        JsonUtil::SetInt(object, "pn", i);
        AddReplacementName(object, document_.SectionNames().NameForId(i));
        if (segment) {
            targets.push_back(&AddArray(object, "children"));
        }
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
    JsonUtil::Value* const savedContainer = container_;
    UpdateReached(segment);
    const bool emit = EmitTest(segment);
    const int pn = segment->GetSetNumber();

    if (!excludeGhosts_) {
        FlushGhosts(savedInScope, segment->parent);
    }
    if (ghosts_ && anchor_ == segment->parent) {
        JsonUtil::Value& marker = AddObject(*ghosts_);
        JsonUtil::SetString(marker, "t", "SEG");
        JsonUtil::SetInt(marker, "pn", pn);
        JsonUtil::SetString(marker, "id", NodeIdText(segment));
    }

    ++positions_.back();
    ghostStack_.push_back(currentGhost_);
    if (currentGhost_ && currentGhost_->position == positions_.back() && currentGhost_->children) {
        currentGhost_ = currentGhost_->children;
    } else {
        currentGhost_ = nullptr;
    }
    positions_.push_back(0);

    std::size_t objectIndex = 0;
    if (emit) {
        JsonUtil::Value& object = AddObject(*savedContainer);
        objectIndex = savedContainer->size() - 1;
        JsonUtil::SetString(object, "t", "SEG");
        JsonUtil::SetInt(object, "pn", pn);
        JsonUtil::SetString(object, "id", NodeIdText(segment));
        AddReplacementName(object, document_.DisplaySectionName(pn, segment));
        if (!savedInScope || recurse_) {
            container_ = &AddArray(object, "children");
        }
    }

    inScope_ = segment == focus_ || (savedInScope && recurse_);
    const int setsBefore = setCount_;
    const int narrativeBefore = narrativeCount_;
    const int remarksBefore = remarksCount_;
    MtfVisitor::VisitSegment(segment);

    if (emit && savedInScope && !recurse_) {
        JsonUtil::Value& object = (*savedContainer)[objectIndex];
        JsonUtil::SetInt(object, "sets", setCount_ - setsBefore);
        if (narrativeCount_ != narrativeBefore || remarksCount_ != remarksBefore) {
            JsonUtil::SetBool(object, "commented", true);
        }
    }
    if (names_ && !savedReached && reached_) {
        AddName(segment, pn);
    }
    if (!excludeGhosts_) {
        FlushGhosts(inScope_, segment);
    }

    currentGhost_ = ghostStack_.back();
    ghostStack_.pop_back();
    positions_.pop_back();
    inScope_ = savedInScope;
    container_ = savedContainer;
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
    JsonUtil::Value* const savedContainer = container_;
    UpdateReached(set);
    const bool emit = EmitTest(set);
    ++setCount_;
    const int pn = set->GetSetNumber();
    if (pn == kNarrSetId) {
        ++narrativeCount_;
    } else if (pn == kRmksSetId) {
        ++remarksCount_;
    }

    if (TakesGhostPlace(set)) {
        if (!excludeGhosts_) {
            FlushGhosts(savedInScope, set->parent);
        }
        ++positions_.back();
    }
    if (ghosts_ && anchor_ == set->parent) {
        JsonUtil::Value& marker = AddObject(*ghosts_);
        JsonUtil::SetString(marker, "t", "SET");
        JsonUtil::SetInt(marker, "pn", pn);
        JsonUtil::SetString(marker, "id", NodeIdText(set));
        AddReplacementName(marker, document_.DisplaySectionName(pn, set));
    }
    if (emit) {
        JsonUtil::Value& object = AddObject(*container_);
        JsonUtil::SetString(object, "t", "SET");
        JsonUtil::SetInt(object, "pn", pn);
        JsonUtil::SetString(object, "setId", document_.GetSetKey(pn));
        if (IsUnrecognisedSetId(pn)) {
            JsonUtil::SetString(object, "unrecognisedSectionName", set->GetName());
        }
        JsonUtil::SetString(object, "id", NodeIdText(set));
        AddReplacementName(object, document_.DisplaySectionName(pn, set));
        container_ = &AddArray(object, "children");
    }

    inScope_ = savedInScope || set == focus_;
    MtfVisitor::VisitSet(set);

    if (names_ && !savedReached && reached_) {
        AddName(set, pn);
    }
    inScope_ = savedInScope;
    container_ = savedContainer;
}

void ParseTreeExpand::VisitFieldGroup(MtfNode* group)
{
    if (!group || (excludeEmptyElements_ && !document_.HasValue(group))) {
        return;
    }
    const bool savedInScope = inScope_;
    JsonUtil::Value* const savedContainer = container_;
    UpdateReached(group);
    if (EmitTest(group) || (includeFollowing_ && FocusPrecedes(group))) {
        JsonUtil::Value& object = AddObject(*container_);
        JsonUtil::SetString(object, "t", "FGR");
        JsonUtil::SetInt(object, "pn", group->GetSetNumber());
        JsonUtil::SetInt(object, "an", group->GetFieldNumber());
        JsonUtil::SetString(object, "id", NodeIdText(group));
        container_ = &AddArray(object, "children");
    }
    inScope_ = savedInScope || group == focus_;
    MtfVisitor::VisitFieldGroup(group);
    inScope_ = savedInScope;
    container_ = savedContainer;
}

void ParseTreeExpand::VisitField(MtfNode* field)
{
    if (!field) {
        return;
    }
    const bool savedInScope = inScope_;
    JsonUtil::Value* const savedContainer = container_;
    UpdateReached(field);
    const int type = field->GetType();
    if (EmitTest(field) || (includeFollowing_ && FocusPrecedes(field->parent))) {
        const int pn = field->GetSetNumber();
        const int an = field->GetFieldNumber();
        JsonUtil::Value& object = AddObject(*container_);
        JsonUtil::SetString(object, "t", "FLD");
        JsonUtil::SetInt(object, "pn", pn);
        JsonUtil::SetInt(object, "an", an);
        if (component_ > 0) {
            JsonUtil::SetInt(object, "can", component_);
        }
        if (type == kMtfComposite || type == kMtfField) {
            JsonUtil::SetBool(object, "exp", true);
        }
        JsonUtil::SetString(object, "id", NodeIdText(field));
        if (const char* text = field->GetText()) {
            JsonUtil::SetCString(object, "v", text);
        }
        if (type != kMtfComposite && !excludeDataPickers_) {
            if (const FieldDefEntry* entry = document_.GetFieldDefinition(pn, an)) {
                if (!entry->pickerName.empty()) {
                    JsonUtil::SetString(object, "picker", entry->pickerName);
                }
                if (!entry->pickerFormat.empty()) {
                    JsonUtil::SetString(object, "pickerFormat", entry->pickerFormat);
                }
            }
        }
        if (type == kMtfComposite) {
            container_ = &AddArray(object, "children");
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
    }
    container_ = savedContainer;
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
