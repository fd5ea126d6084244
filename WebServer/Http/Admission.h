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
// An answer read into memory as it arrives (an engine's) takes its room here (RoomForAnswer): the
// part of its first block that admission reserved first, then the request's memory grows, inside
// the client's share. When it does not fit, the work has run all the same: the answer is dropped
// as it arrives (DropAnswer) and the connection closed with nothing sent, as for a client that does
// not read its answer; its bytes never take memory, and nothing tells the client it may try again.
//
// The HTTP server makes one for each request, on the connection's thread, and the code that runs
// for the request reaches it there as Admission::Current() (null where no server made one, as
// where a test calls the router itself). Only that thread uses it, so it has no lock of its own.
#pragma once

#include "WebServer/Access/ClientShares.h"
#include "WebServer/Http/RequestReading.h"

#include <cstddef>
#include <string>

namespace TealProxy::HttpServer {

// The text of the 503 answer to a request refused for want of a place among the answers owed.
inline constexpr const char* kTooManyAnswersText = "Too many answers being sent. Please try again later.";
// The text of the 503 answer to a request refused for want of memory.
inline constexpr const char* kTooManyRequestsText = "Too many requests at once. Please try again later.";
// The memory of an answer taken at admission: the whole of most answers. A longer one is grown as
// it is read into memory, and counted once it exists.
inline constexpr std::size_t kAnswerBlock = 64UL * 1024;

class Admission
{
public:
    enum class Outcome
    {
        kAdmitted,
        kNoAnswerPlace, // kTooManyAnswersText
        kNoMemory,      // kTooManyRequestsText
    };

    // Holds nothing yet; the calling thread's current admission while it lives.
    explicit Admission(std::string client);
    ~Admission();
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

    // The calling thread's admission, or null.
    static Admission* Current();

    const std::string& Client() const { return client_; }
    // The request's memory of its body (grown as the body arrives) and of its answer (grown by what
    // reads an answer into memory, as it arrives: false when that does not fit).
    BodyReservation& Memory() { return memory_; }

    // Lets the request in: takes its answer's place, and the memory of kAnswerBlock as far as its
    // body does not hold it already (the answer replaces the body). Nothing is taken unless both fit.
    Outcome Admit();
    // The request waits its turn: its answer's place is given back meanwhile.
    void StepAside() noexcept;
    // Its turn has come: takes its answer's place back. False when there is no room: the request
    // must then be refused, before anything of it runs. True for a request never let in.
    bool StepBack();
    // The answer is made and the body gone: the memory held from now on is the answer's size, taken
    // whatever the bounds (the work is done; the answer must go out, and the next admissions see it).
    void KeepAnswer(std::size_t bytes) { memory_.Keep(bytes); }
    // Room for `bytes` more of an answer being read into memory: what is left of the block reserved
    // at admission, then grown in the request's memory (the body it still holds counts as its own).
    // False, nothing taken, when that does not fit.
    bool RoomForAnswer(std::size_t bytes);
    // The work has run but its answer found no room: nothing is sent, the connection is closed.
    void DropAnswer() noexcept { answerDropped_ = true; }
    bool AnswerDropped() const noexcept { return answerDropped_; }

private:
    std::string client_;
    BodyReservation memory_;
    Access::ClientShare place_;
    std::size_t answerRoom_ = 0; // of the block reserved for the answer, not yet taken
    bool admitted_ = false;
    bool answerDropped_ = false;
    Admission* previous_;
};

} // namespace TealProxy::HttpServer
