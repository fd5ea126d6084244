// The undo records of the tree edits. Undo and redo of a record are one toggle that swaps the
// state the record holds with the state in the document, so a record flips any number of times;
// each toggle answers the JSON of the undo and redo operations.
//
// Contract: a record holds raw pointers to nodes of the current document's tree (its neighbours
// and, while in the tree, the node itself). They stay valid because every tree change goes
// through the undo stack, and a replaced tree resets the stack (the document's "tree replaced"
// hook). A node held out of the tree belongs to the record and is freed with it.
#pragma once

#include "base/message/FormsMetaDataMessage.h"
#include "base/mtf/MtfNode.h"
#include "formsengine/Engine.h"
#include "proxy/UndoStack.h"

#include <optional>
#include <string>
#include <vector>

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::ProxyFunctions {

// Base of the records below: the one toggle behind Undo and Redo, and the common ending of the
// answer ("do" and "doCollect", written compactly).
class ToggleRecord : public UndoElement
{
public:
    using UndoElement::UndoElement;
    std::string Undo() final { return Toggle(); }
    std::string Redo() final { return Toggle(); }

protected:
    virtual std::string Toggle() = 0;
    std::string Finish(JsonUtil::Value& answer) const;
    // The same for an answer written as text: out holds the start of the object.
    std::string Finish(std::string& out) const;
    // The current document, null when there is none.
    ProxyDocument* Document() const;
};

// A field value: the field (in the tree) and its other value (none = no value).
class ChangeDo final : public ToggleRecord
{
public:
    ChangeDo(ProxyContext& context, Forms::Engine::MtfNode* field, std::optional<std::string> oldValue);

private:
    std::string Toggle() override;

    Forms::Engine::MtfNode* field_;
    std::optional<std::string> value_;
};

// The whole message text of the document, else of the pending template choice. For the document
// the record keeps the tree that went with the other text too (none while it was not parsed): tree
// edits do not touch the stored text, so the text alone would bring back an older message, and the
// records of edits made on either tree keep pointing into a tree that one side holds.
class ChangeSourceDo final : public ToggleRecord
{
public:
    // The pending template choice's text.
    ChangeSourceDo(ProxyContext& context, std::string oldText);
    // The document's whole message (text, metadata and 47001 header) and its tree.
    ChangeSourceDo(ProxyContext& context, FormsMetaDataMessage oldMessage,
                   Forms::Engine::SharedMtfNode oldTree);

private:
    std::string Toggle() override;

    std::string text_;
    std::optional<FormsMetaDataMessage> message_;
    Forms::Engine::SharedMtfNode tree_;
};

// Every field value that one replace-all changed: one toggle swaps them all, so the whole
// replacement is one undo step and never half undone.
class ReplaceAllDo final : public ToggleRecord
{
public:
    struct Field
    {
        Forms::Engine::MtfNode* node;
        std::optional<std::string> value; // its other value (none = no value)
    };
    ReplaceAllDo(ProxyContext& context, std::vector<Field> fields);

private:
    std::string Toggle() override;

    std::vector<Field> fields_;
};

// An element taken out of the tree (a deletion: made with the node out) or put into it (an
// insertion: made with the node in). Exactly one of the two is held at any time.
class DeleteDo final : public ToggleRecord
{
public:
    // previous and parent: the node's neighbours when it is in the tree (null when none).
    DeleteDo(ProxyContext& context, Forms::Engine::MtfNode* previous, Forms::Engine::MtfNode* parent,
             Forms::Engine::MtfNode* inTree, Forms::Engine::MtfNodeList outOfTree);

private:
    std::string Toggle() override;
    void PutBack(ProxyDocument& document);
    void TakeOut(ProxyDocument& document);

    Forms::Engine::MtfNode* previous_;
    Forms::Engine::MtfNode* parent_;
    Forms::Engine::MtfNode* inTree_;
    Forms::Engine::MtfNodeList outOfTree_;
};

// Sibling elements taken out of the tree by one call (the rows of deleteElements), or put into it by
// one call (the nodes of insertElements): one toggle puts them all back or takes them all out
// again, so the deletion or insertion is one undo step.
class DeleteRunDo final : public ToggleRecord
{
public:
    struct Removed
    {
        Forms::Engine::MtfNode* previous; // the previous sibling when it was taken out (null: none)
        Forms::Engine::MtfNodeList outOfTree;
    };
    // removed: in the order they were taken out; parent: theirs (null at the top level).
    DeleteRunDo(ProxyContext& context, Forms::Engine::MtfNode* parent, std::vector<Removed> removed);
    // inserted: in the tree, in order, the first after previous (null: first under parent).
    DeleteRunDo(ProxyContext& context, Forms::Engine::MtfNode* parent, Forms::Engine::MtfNode* previous,
                std::vector<Forms::Engine::MtfNode*> inserted);

private:
    std::string Toggle() override;

    Forms::Engine::MtfNode* parent_;
    std::vector<Removed> removed_;
    std::vector<Forms::Engine::MtfNode*> inTree_; // the same nodes while they are in the tree
};

// One element in the place of another (an alternative, a composite expanded or collapsed): both
// nodes are held and swapped by every toggle.
class ReplaceDo final : public ToggleRecord
{
public:
    ReplaceDo(ProxyContext& context, Forms::Engine::MtfNode* previous, Forms::Engine::MtfNode* parent,
              Forms::Engine::MtfNode* inTree, Forms::Engine::MtfNodeList outOfTree);

private:
    std::string Toggle() override;

    Forms::Engine::MtfNode* previous_;
    Forms::Engine::MtfNode* parent_;
    Forms::Engine::MtfNode* inTree_;
    Forms::Engine::MtfNodeList outOfTree_;
};

} // namespace TealProxy::ProxyFunctions
