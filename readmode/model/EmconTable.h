// The emission-control matrix of an OPTASK EW message as a model node. Its data is filled by the handler
// that builds it; the node only dispatches to the visitor's EmconTable operation.
#pragma once

#include "readmode/model/Model.h"

namespace TealProxy::ReadMode {

class EmconTable : public Node
{
public:
    void accept(Visitor& visitor) const override { visitor.EmconTable(*this); }
};

} // namespace TealProxy::ReadMode
