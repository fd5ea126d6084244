#include "WebServer/Http/Admission.h"

#include "WebServer/Access/ServerShares.h"
#include "WebServer/Http/AnswerSending.h"
#include "wire/WireProtocol.h"

#include <utility>

namespace TealProxy::HttpServer {

// The block an engine's answer passes in is the one admission reserves.
static_assert(Wire::kPassBlock <= kAnswerBlock);

// An engine's answer on its way: to the connection as it arrives, or, where no connection sends
// it, into the body stream, counted in the request's memory as it grows (whatever the bounds: the
// work is done).
class Admission::EngineAnswer final : public AnswerPassage
{
public:
    EngineAnswer(PassingAnswer* connection, BodyReservation& memory, std::ostream& out,
                 dlib::outgoing_things& answer)
        : connection_(connection), memory_(memory), out_(out), answer_(answer)
    {
    }

    void Begin(int status, std::size_t length) noexcept override
    {
        answer_.http_return = status;
        if (connection_ != nullptr) {
            connection_->Begin(length);
        }
    }

    bool Pass(std::string_view bytes) noexcept override
    {
        if (connection_ != nullptr) {
            return connection_->Pass(bytes);
        }
        try {
            memory_.Keep(memory_.Held() + bytes.size());
            return static_cast<bool>(out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
        } catch (...) {
            return false; // out of memory: the rest is dropped
        }
    }

private:
    PassingAnswer* connection_;
    BodyReservation& memory_;
    std::ostream& out_;
    dlib::outgoing_things& answer_;
};

Admission::Admission(std::string client, PassingAnswer* answer, int socket)
    : client_(std::move(client)), memory_(Access::BodyMemory(), client_), answer_(answer), socket_(socket)
{
}

Admission::~Admission() = default;

Admission::Outcome Admission::Admit()
{
    place_ = Access::ClientShare(Access::AnswerPlaces(), client_);
    if (!place_) {
        return Outcome::kNoAnswerPlace;
    }
    if (!memory_.Grow(kAnswerBlock)) {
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

std::optional<BodyReservation> Admission::MemoryBeyond(std::size_t bytes)
{
    return memory_.Split(bytes);
}

AnswerPassage& Admission::Passage(std::ostream& out, dlib::outgoing_things& answer)
{
    passage_ = std::make_unique<EngineAnswer>(answer_, memory_, out, answer);
    return *passage_;
}

std::unique_ptr<HangupWatch> Admission::WatchHangup(std::function<void()> onHangup)
{
    return std::make_unique<HangupWatch>(socket_, std::move(onHangup));
}

bool Admission::AnswerPassed() const
{
    return answer_ != nullptr && answer_->Begun();
}

} // namespace TealProxy::HttpServer
