// A set whose text ended without its terminator when the message was opened. The parser completes
// it, so the tree alone shows nothing wrong; the fault stays a validation error of the whole
// message until the user changes one of the set's values (or the tree is replaced).
#pragma once

#include "formsengine/Engine.h"

#include <cstdint>
#include <optional>
#include <string>

namespace TealProxy {

class UnterminatedSet
{
public:
    // From the errors of an open: the tree's last set, when the errors report a set not terminated.
    static std::optional<UnterminatedSet> Find(const Forms::Engine::_MSG_ERRORCODE_LIST_T* errors,
                                               const Forms::Engine::MtfNode* root);

    // The open's error again, on the set, while the set is in the tree with the values it was
    // opened with; an empty list otherwise.
    Forms::Engine::SharedErrorCodeList StillThere(Forms::Engine::MtfNode* root) const;

private:
    UnterminatedSet() = default;

    std::uint64_t serial_ = 0;                   // the set's element id number
    std::string values_;                         // its values as opened
    Forms::Engine::_MSG_ERRORCODE_LIST_T error_; // the open's error, without links
};

} // namespace TealProxy
