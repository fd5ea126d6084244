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
    if (!memory_.Grow(kAnswerBlock - std::min(kAnswerBlock, memory_.Held()))) {
        place_.Release();
        return Outcome::kNoMemory;
    }
    admitted_ = true;
    return Outcome::kAdmitted;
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
