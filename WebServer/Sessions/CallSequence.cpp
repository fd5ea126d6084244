// The sequencing state of a session's numbered calls.
#include "WebServer/Sessions/CallSequence.h"

namespace TealProxy::HttpServer {

void CallSequence::State::wakeParked(int state)
{
    for (const auto& [number, request] : parked) {
        request->state = state;
        request->signal();
    }
}

void CallSequence::State::releaseParked(int state)
{
    wakeParked(state);
    parked.clear();
}

std::uint32_t CallSequence::State::nextExpected(std::uint32_t n) const
{
    std::uint32_t next = n + 1;
    while (finished.count(next) != 0) {
        ++next;
    }
    return next;
}

std::uint32_t CallSequence::expected()
{
    std::lock_guard lock(lock_);
    return state_.expected;
}

std::size_t CallSequence::parkedCount()
{
    std::lock_guard lock(lock_);
    return state_.parked.size();
}

} // namespace TealProxy::HttpServer
