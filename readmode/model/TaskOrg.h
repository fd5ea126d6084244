// The task organisation of an OPGEN message as a model node. Its data is filled by the handler
// that builds it; the node only dispatches to the visitor's TaskOrg operation.
#pragma once

#include "readmode/model/Model.h"

namespace TealProxy::ReadMode {

class TaskOrg : public Node
{
public:
    void accept(Visitor& visitor) const override { visitor.TaskOrg(*this); }
};

} // namespace TealProxy::ReadMode
