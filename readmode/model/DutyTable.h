// The duty matrix of an OPGEN message as a model node. Its data is filled by the handler
// that builds it; the node only dispatches to the visitor's DutyTable operation.
#pragma once

#include "readmode/model/Model.h"

namespace TealProxy::ReadMode {

class DutyTable : public Node
{
public:
    void accept(Visitor& visitor) const override { visitor.DutyTable(*this); }
};

} // namespace TealProxy::ReadMode
