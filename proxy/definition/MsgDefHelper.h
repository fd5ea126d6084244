// The building of tree nodes that match a document's message definition: new nodes and instances,
// whole new trees, completing a tree and finding where a new set goes, and linking nodes into a
// tree. Built on the prescribed values (MsgDefValues.h) and the definition lookups
// (MsgDefLookups.h), which new nodes are filled from; the class a document is made of. One
// document and one thread at a time.
#pragma once

#include "proxy/definition/MsgDefValues.h"

#include <string>
#include <utility>
#include <vector>

namespace TealProxy {

class MsgDefHelper : public MsgDefValues
{
public:
    // variables: the document's variables, owned by the caller and outliving this view (may be
    // null). Engine failures (unknown template or definition) propagate as Forms::Engine::Exception.
    MsgDefHelper(TemplateEntryHolder templateEntry, const VariableMap* variables, bool noDefaults)
        : MsgDefValues(std::move(templateEntry), variables, noDefaults)
    {
    }

    // ---- Building nodes (each new node: flag bit 0 = creation, bit 4 set) ----
    static Forms::Engine::MtfNodeList NewSegmentNode(int segmentNumber, bool creation);
    static Forms::Engine::MtfNodeList NewSetNode(int setNumber, bool creation);
    static Forms::Engine::MtfNodeList NewFieldGroupNode(int setNumber, int fieldNumber, bool creation);
    static Forms::Engine::MtfNodeList NewFieldNode(int setNumber, int fieldNumber, bool creation);
    // Null when the set number has no key.
    Forms::Engine::MtfNodeList NewSetInstance(int setNumber, bool creation, const MtfNode* reuseSet);
    Forms::Engine::MtfNodeList NewFieldGroupInstance(int setNumber, int fieldNumber, bool creation,
                                                     const MtfNode* reuseGroup);
    Forms::Engine::MtfNodeList NewFieldInstance(int setNumber, int fieldNumber, bool creation,
                                                const MtfNode* reuseSource);
    Forms::Engine::MtfNodeList NewCompositeFieldInstance(int setNumber, int fieldNumber,
                                                         const std::vector<std::string>* splitValues,
                                                         bool creation);
    // The expanded (type 5) form of a type 6 field; null for any other node.
    Forms::Engine::MtfNodeList ExpandCompositeField(const MtfNode* field);
    // A new message: mandatory entries, or all entries that the template does not hide.
    Forms::Engine::MtfNodeList BuildNewTree(bool instantiateAll);
    // Inserts the definition entries that the tree lacks; first may change.
    void CompleteTree(MtfNode*& first);
    // Creates the sets and segments of the path that are missing below holder; holder ends at the
    // last node created (or stays) and is returned.
    MtfNode* EnsureSetsPresent(MtfNode*& holder, const std::vector<int>& path);
    MtfNode* FindInsertionPoint(MtfNode* first, MtfNode* fallback, int setNumber,
                                const std::vector<int>& path) const;
    int FindFieldNodeByPosition(const MtfNode* setNode, int setNumber, int position,
                                const FieldDefEntry** entry, int* positionValue) const;
    // The "(START)" numbers enclosing the set, outermost first, then the set number.
    std::vector<int>& DefinitionPathOfSet(std::vector<int>& out, int setNumber) const;

    // ---- Linking ----
    static bool AppendChildNode(MtfNode* parent, MtfNode* node);
    static bool RemoveNode(MtfNode* firstSibling, MtfNode* node, bool free);
    static bool ReplaceNode(MtfNode* firstSibling, MtfNode* oldNode, MtfNode* newNode, bool free);
    // Nothing in the program calls it yet.
    static bool IsChildOf(const MtfNode* parent, const MtfNode* node);

private:
    void AddField(MtfNode* parent, Forms::Engine::MtfNodeList child) const;
    MtfNode* CompleteLevel(MtfNode*& levelFirst, MtfNode* parent, int fromEntry, bool restricted,
                           int& nextEntry);
};

} // namespace TealProxy
