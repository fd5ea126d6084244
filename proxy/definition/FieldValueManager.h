// The two value questions that section names and the default-value walk ask of a document's
// definition view: the text prescribed for a field of a set, and the same for a node.
#pragma once

#include "base/mtf/MtfNode.h"

#include <string>

namespace TealProxy {

class IFieldValueManager
{
public:
    IFieldValueManager() = default;
    IFieldValueManager(const IFieldValueManager&) = delete;
    IFieldValueManager& operator=(const IFieldValueManager&) = delete;
    virtual ~IFieldValueManager() = default;

    // The prescribed text of field position `position` of the node's set (a segment asks its first
    // child); "" for other nodes.
    virtual std::string GetNodeValueText(const Forms::Engine::MtfNode* node, int position, int component) = 0;
    // The prescribed text of a field: fixed values first, then defaults.
    virtual std::string GetFieldValueText(int setNumber, int fieldNumber, int position, int component) = 0;
};

} // namespace TealProxy
