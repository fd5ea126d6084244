// Reading one HTTP request off a connection: the head (request line and headers) within a bound,
// parsed by dlib without its Content-Length so that dlib never sizes or reads a body, and the body
// read in blocks as its bytes arrive, under a cap on the memory of all bodies in flight.
#pragma once

#include "WebServer/Access/ClientShares.h"

#include <cstddef>
#include <dlib/server/server_http.h>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <utility>

namespace TealProxy::HttpServer {

// The longest request head read (request line and headers with their line ends).
inline constexpr std::size_t kMaxRequestHead = 64UL * 1024;
// Bodies arrive in blocks of this size at most.
inline constexpr std::size_t kBodyBlock = 64UL * 1024;

// A request refused before its body is read: the answer's status, its reason phrase (also the
// answer's text) and what goes to the log.
struct RequestRefused
{
    unsigned short status;
    std::string reason;
    std::string logText;
};

// Reads the head from in and parses it into request. Answers the body's length (0 without a
// Content-Length), which is also put back among the headers. Throws RequestRefused: 400 for a
// head that ends early, has a line ending in a bare LF or CR, holds a NUL, or that dlib cannot read
// (with dlib's status where it names another), for a request line that is not a method, a target and
// an HTTP version, for a header line continued on the next (obs-fold), one without a colon or with
// white space before it, for an empty Host, for a Content-Length that is not one decimal number or
// comes twice, and for one beside a Transfer-Encoding; 501 for a Transfer-Encoding alone (no body is
// read by its framing); 431 for a head over kMaxRequestHead; 413 for a length over maxLength.
unsigned long ReadRequestHead(std::istream& in, dlib::incoming_things& request, unsigned long maxLength);

// What one request holds of the memory for bodies and answers in flight (Access::BodyMemory, shared
// by every connection and bounded per client address); given back when it goes. Used by one
// thread at a time; it may be moved to another (a background call takes its part of a body along).
class BodyReservation
{
public:
    BodyReservation(Access::ClientShares& memory, std::string client)
        : memory_(&memory), client_(std::move(client))
    {
    }
    ~BodyReservation() { Release(); }
    BodyReservation(BodyReservation&& other) noexcept
        : memory_(other.memory_), client_(std::move(other.client_)), held_(std::exchange(other.held_, 0))
    {
    }
    BodyReservation& operator=(BodyReservation&&) = delete;
    BodyReservation(const BodyReservation&) = delete;
    BodyReservation& operator=(const BodyReservation&) = delete;

    // Holds `bytes` more; false (holding what it held) when they do not fit. What the reservation
    // holds already counts as the request's own: one request alone may pass its address's bound.
    bool Grow(std::size_t bytes);
    // Holds exactly `bytes` from now on: what it held beyond is given back, what it lacks is
    // counted whatever the bounds, for bytes that are in memory already (an answer that exists).
    void Keep(std::size_t bytes);
    // Moves `bytes` of what it holds into a reservation of their own (what it lacks is grown
    // there: empty, holding nothing, when that does not fit).
    std::optional<BodyReservation> Split(std::size_t bytes);
    std::size_t Held() const { return held_; }
    // Gives back all it holds now.
    void Release()
    {
        memory_->Give(client_, held_);
        held_ = 0;
    }

private:
    Access::ClientShares* memory_;
    std::string client_;
    std::size_t held_ = 0;
};

enum class BodyOutcome
{
    Complete,  // request.body holds the whole body (a form's fields are among the queries)
    Ended,     // the connection ended or failed before the body did
    OverMemory // the body's memory did not fit under the cap
};

// Reads `length` bytes into request.body in blocks of kBodyBlock, each held in reservation before it
// is read; the string takes the first block's room, and once that block has arrived the whole
// body's, at length, so no more than that block is ever copied (and held twice while it is: counted
// so) and a body that does not come takes no more than a block; progress is told the bytes received
// after each block. A complete form body (POST or PUT of application/x-www-form-urlencoded) gives
// its fields to request.queries instead, where a field of the URL keeps its value: decoded in its
// own buffer, which the longest field's value then takes over, so the body is held once (the other
// fields' copies are grown in reservation, OverMemory when they do not fit) and request.body is
// left empty.
BodyOutcome ReadRequestBody(std::istream& in, unsigned long length, dlib::incoming_things& request,
                            BodyReservation& reservation,
                            const std::function<void(unsigned long received)>& progress = {});

} // namespace TealProxy::HttpServer
