// The communications plan of an OPTASK COMMS message as a model node. Its data is filled by the handler
// that builds it; the node only dispatches to the visitor's ComPlan operation.
#pragma once

#include "readmode/model/Model.h"

namespace TealProxy::ReadMode {

class ComPlan : public Node
{
public:
    void accept(Visitor& visitor) const override { visitor.ComPlan(*this); }
};

} // namespace TealProxy::ReadMode
