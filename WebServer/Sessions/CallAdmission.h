// What a request the HTTP server let in holds of the server's shared pools, as a session's code
// uses it: the router hands it to every session function that may wait its turn or answer from
// the engine (a call, a keep-alive poll, a reset, an upload or download under the call lock), so
// that none of them runs without it. The HTTP server's Admission (Http/Admission.h) is the one a
// connection's request holds; it is used by the request's own thread only.
#pragma once

#include "WebServer/Http/HangupWatch.h"
#include "WebServer/Http/RequestReading.h"
#include "wire/ProxyApiImpl.h"

#include <cstddef>
#include <dlib/server/server_http.h>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace TealProxy::HttpServer {

// The text of the 503 answer to a request refused for want of a place among the answers owed.
inline constexpr const char* kTooManyAnswersText = "Too many answers being sent. Please try again later.";
// The text of the 503 answer to a request refused for want of memory.
inline constexpr const char* kTooManyRequestsText = "Too many requests at once. Please try again later.";

class CallAdmission
{
public:
    CallAdmission() = default;
    CallAdmission(const CallAdmission&) = delete;
    CallAdmission& operator=(const CallAdmission&) = delete;
    virtual ~CallAdmission() = default;

    // The client address the request counts for (AccessRules rule 6), in whose shares it waits.
    virtual const std::string& Client() const = 0;
    // The request waits its turn: its answer's place is given back meanwhile.
    virtual void StepAside() noexcept = 0;
    // Its turn has come: its answer's place is taken back. False when there is no room: the
    // request must then be refused before anything of it runs.
    virtual bool StepBack() = 0;
    // Memory for a copy of `bytes` of the request that outlives it (a background call's
    // arguments), taken over from what the request holds or grown in its client's share;
    // nullopt when there is no room.
    virtual std::optional<BodyReservation> MemoryBeyond(std::size_t bytes) = 0;
    // Where the engine's answer to the request goes as it arrives: to its client, the head (the
    // status Begin names, the headers `answer` holds then, the length announced) and then its
    // bytes, never held whole; where no connection sends it, into out and answer.
    virtual AnswerPassage& Passage(std::ostream& out, dlib::outgoing_things& answer) = 0;
    // While the watch lives, onHangup runs once when the request's client closes its connection
    // (HangupWatch); never where no connection serves the request.
    virtual std::unique_ptr<HangupWatch> WatchHangup(std::function<void()> onHangup) = 0;
};

} // namespace TealProxy::HttpServer
