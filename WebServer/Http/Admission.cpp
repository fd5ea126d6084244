#include "WebServer/Http/Admission.h"

#include "WebServer/Access/ServerShares.h"

#include <algorithm>
#include <utility>

namespace TealProxy::HttpServer {
namespace {

thread_local Admission* currentAdmission = nullptr;

} // namespace

Admission::Admission(std::string client)
    : client_(std::move(client)), memory_(Access::BodyMemory(), client_), previous_(currentAdmission)
{
    currentAdmission = this;
}

Admission::~Admission()
{
    currentAdmission = previous_;
}

Admission* Admission::Current()
{
    return currentAdmission;
}

Admission::Outcome Admission::Admit()
{
    place_ = Access::ClientShare(Access::AnswerPlaces(), client_);
    if (!place_) {
        return Outcome::kNoAnswerPlace;
    }
    const std::size_t answerRoom = kAnswerBlock - std::min(kAnswerBlock, memory_.Held());
    if (!memory_.Grow(answerRoom)) {
        place_.Release();
        return Outcome::kNoMemory;
    }
    answerRoom_ = answerRoom;
    admitted_ = true;
    return Outcome::kAdmitted;
}

bool Admission::RoomForAnswer(std::size_t bytes)
{
    const std::size_t reserved = std::min(bytes, answerRoom_);
    if (bytes > reserved && !memory_.Grow(bytes - reserved)) {
        return false;
    }
    answerRoom_ -= reserved;
    return true;
}

void Admission::StepAside() noexcept
{
    place_.Release();
}

bool Admission::StepBack()
{
    if (!admitted_ || place_) {
        return true;
    }
    place_ = Access::ClientShare(Access::AnswerPlaces(), client_);
    return static_cast<bool>(place_);
}

} // namespace TealProxy::HttpServer
