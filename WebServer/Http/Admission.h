// Admission before work: once its head and body are read, a request is let in to do its work or
// refused (503) with nothing of it run, and what it then holds of the server's shared pools is held
// here until its answer has gone: a place among the answers owed (Access::AnswerPlaces) and the
// memory of its body and its answer (Access::BodyMemory). The answer of a request that was let in
// is always sent (or its connection closed when the client does not read it within its time),
// never replaced by a refusal.
//
// A request that waits its turn (a call or a reset behind the session's running one, a numbered
// call parked until its number is due, a parked keep-alive poll) holds a waiting place instead of
// its answer's place while it waits (StepAside), and takes its answer's place back when its turn comes,
// before it runs (StepBack): it is refused then, with nothing run, when there is no room.
//
// An engine's answer is never held whole: it passes to the client as it arrives (Passage), in
// blocks no longer than the one admission reserves, with the length the engine announced, so it
// needs no room beyond that block and a call that ran always gets its answer.
//
// The HTTP server makes one for each request, on the connection's thread, and the router hands it
// to the session's code as the request's CallAdmission: nothing finds it any other way. Only that
// thread uses it, so it has no lock of its own.
#pragma once

#include "WebServer/Access/ClientShares.h"
#include "WebServer/Access/ServerShares.h"
#include "WebServer/Http/RequestReading.h"
#include "WebServer/Sessions/CallAdmission.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace TealProxy::HttpServer {

class PassingAnswer;

// The memory of an answer taken at admission, beside the body: the whole of most answers, and the
// largest block of an engine's answer held at once as it passes through. A longer answer made in
// memory is counted once it exists.
inline constexpr std::size_t kAnswerBlock = Access::kRequestMemoryPlace;

class Admission final : public CallAdmission
{
public:
    enum class Outcome
    {
        kAdmitted,
        kNoAnswerPlace, // kTooManyAnswersText
        kNoMemory,      // kTooManyRequestsText
    };

    // Holds nothing yet. answer: where an engine's answer passes through to the request's
    // connection; none where no connection sends it (the answer is then made in memory). socket:
    // the connection's, watched for its client's hang-up while the request waits (-1: none).
    explicit Admission(std::string client, PassingAnswer* answer = nullptr, int socket = -1);
    ~Admission() override;

    const std::string& Client() const override { return client_; }
    // The request's memory of its body (grown as the body arrives) and of its answer.
    BodyReservation& Memory() { return memory_; }

    // Lets the request in: takes its answer's place, and the memory of kAnswerBlock beside what
    // its body holds (its arguments are read where they are while the answer passes). Nothing is
    // taken unless both fit.
    Outcome Admit();
    void StepAside() noexcept override;
    // True for a request never let in.
    bool StepBack() override;
    std::optional<BodyReservation> MemoryBeyond(std::size_t bytes) override;
    AnswerPassage& Passage(std::ostream& out, dlib::outgoing_things& answer) override;
    std::unique_ptr<HangupWatch> WatchHangup(std::function<void()> onHangup) override;
    // The answer is made and the body gone: the memory held from now on is the answer's size, taken
    // whatever the bounds (the work is done; the answer must go out, and the next admissions see it).
    void KeepAnswer(std::size_t bytes) { memory_.Keep(bytes); }
    // Whether an answer has passed through to the connection (nothing else is sent then).
    bool AnswerPassed() const;

private:
    class EngineAnswer;

    std::string client_;
    BodyReservation memory_;
    Access::ClientShare place_;
    PassingAnswer* answer_;
    int socket_;
    std::unique_ptr<EngineAnswer> passage_;
    bool admitted_ = false;
};

} // namespace TealProxy::HttpServer
