// The document's ghost items (what could still be inserted where), asked of the forms engine once
// and kept until the tree changes.
#pragma once

#include "formsengine/Engine.h"

#include <functional>

namespace TealProxy {

class GhostItemCache
{
public:
    using Compute = std::function<Forms::Engine::GhostHolder()>;

    // The cached first item, else compute's result, which is kept (releasing the list held
    // before). A null result is not cached, so the next call asks again.
    Forms::Engine::_GHOST_ITEM_T* Get(const Compute& compute)
    {
        if (cached_) {
            return cached_;
        }
        holder_ = compute();
        cached_ = holder_.Get();
        return cached_;
    }

    // The next Get computes again; the list held stays valid until then, so a walk that still
    // points into it is not cut short.
    void Reset() { cached_ = nullptr; }

private:
    Forms::Engine::GhostHolder holder_;
    Forms::Engine::_GHOST_ITEM_T* cached_ = nullptr;
};

} // namespace TealProxy
