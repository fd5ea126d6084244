// Runs the numbered API calls of a session in order: due calls run, later ones park until their
// turn, missing ones are given up after bounded waits. A number whose turn has passed is answered
// by what became of it: empty when it ran (a duplicate), "not run" when it never did.
#include "WebServer/Common/HttpException.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionClock.h"
#include "WebServer/Sessions/SessionEnvironment.h"
#include "WebServer/Sessions/WaitingTurn.h"
#include "base/log/ProgramLog.h"

#include <boost/format.hpp>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace TealProxy::HttpServer {
namespace {

constexpr const char* kSequencerFunction = "TealProxy::HttpServer::Session::AutoSequencer::AutoSequencer";

std::string Format(const boost::format& format)
{
    return format.str();
}

void LogLine(const std::string& text)
{
    ProgramLog::WriteLogLine(text);
}

void LogDebug(const boost::format& format)
{
    if (ProgramLog::DebugLevel() >= 2) {
        LogLine(Format(format));
    }
}

// The answer to a number that did not run and never will: its turn has passed (it was given up
// after its waits, dropped when its client went, or passed over while it was missing). Never an
// empty 200, which tells the browser its call ran.
[[noreturn]] void NotRun(const std::string& sessionId, std::uint32_t n, bool logged)
{
    if (logged) {
        LogRefusal(409,
                   Format(boost::format("request #%1% in session %2% was not run, and its turn has passed") %
                          n % sessionId));
    }
    throw HttpExceptImpl(__FILE__, __LINE__, kSequencerFunction, false, 409,
                         Format(boost::format("Request #%1% in session %2% was not run, and its turn has "
                                              "passed. Please reload the page.") %
                                n % sessionId));
}

} // namespace

Session::AutoSequencer::AutoSequencer(std::shared_ptr<Session> session, std::uint32_t number,
                                      std::uint32_t incarnation, bool& reset, bool& skip,
                                      CallAdmission& admission)
    : session_(std::move(session)), number_(number), incarnation_(incarnation), admission_(admission),
      calls_(session_->calls_.tryHold())
{
    if (!calls_.owns()) {
        // On its way to the lock, the call has come: no parked call moves the sequence past it.
        const CallSequence::Arrival arrival(session_->calls_, incarnation_, number_);
        beginWaiting();
        LogDebug(boost::format("%1%Request #%2% in session %3% waits for its turn.") %
                 ProgramLog::MakeLogPrefix() % number_ % session_->sessionIdText_);
        calls_ = session_->calls_.holdUnless(*clientGone_);
        if (!calls_.owns()) {
            ClientWentAway(kSequencerFunction, __LINE__);
        }
    }
    decide(reset, skip);
    runs_ = !reset && !skip;
    calls_.state().callStarted = false;
    if (turn_ == nullptr) {
        return;
    }
    if (!runs_) {
        turn_->End(); // its short answer goes out as it is: nothing runs
        return;
    }
    // Thrown here, the call does not run and the destructor does not move the sequence past it.
    turn_->Finish();
}

void Session::AutoSequencer::beginWaiting()
{
    if (turn_ != nullptr) {
        return;
    }
    turn_ = std::make_unique<WaitingTurn>(session_->waitingCalls_, admission_,
                                          [session = session_.get()] { session->wakeCallWaiters(); });
    turn_->Watch();
    clientGone_ = &turn_->clientGone();
}

void Session::AutoSequencer::decide(bool& reset, bool& skip)
{
    reset = false;
    skip = false;
    // Checked once the call holds the lock: a reset may have come while it waited for it, and the
    // numbers the call was sent with are not the new incarnation's.
    if (ended()) {
        reset = true;
        return;
    }
    CallSequence::State& calls = calls_.state();
    if (number_ == calls.expected) {
        return;
    }
    if (number_ < calls.expected) {
        passed(skip);
        return;
    }
    if (number_ - calls.expected > kMaxSequenceAhead) {
        // A number far ahead would park until given up and then move the sequence past every
        // number in between (past the top of the range, back to 0).
        throw HttpExceptImpl(__FILE__, __LINE__, kSequencerFunction, true, 400, std::string("Bad Request"));
    }
    park(reset, skip);
}

bool Session::AutoSequencer::ended() const
{
    if (session_->incarnation_ == incarnation_) {
        return false;
    }
    LogDebug(
        boost::format("%1%Request #%2% of incarnation %3% in session %4% was not run: the session was reset "
                      "while it waited.") %
        ProgramLog::MakeLogPrefix() % number_ % incarnation_ % session_->sessionIdText_);
    return true;
}

bool Session::AutoSequencer::lowestWaiting()
{
    const CallSequence::State& calls = calls_.state();
    if (!calls.parked.empty() && calls.parked.begin()->first < number_) {
        return false;
    }
    return !session_->calls_.arriving(incarnation_, calls.expected, number_);
}

void Session::AutoSequencer::passed(bool& skip)
{
    const Session& s = *session_;
    const CallSequence::State& calls = calls_.state();
    if (!calls.hasRun(number_)) {
        NotRun(s.sessionIdText_, number_, true);
    }
    if (ProgramLog::DebugLevel() >= 2) {
        LogLine(
            Format(boost::format("%1%Skipping received request #%2% in session %3% as we have already moved "
                                 "on and are currently waiting for #%4%.") %
                   ProgramLog::MakeLogPrefix() % number_ % s.sessionIdText_ % calls.expected));
    }
    skip = true; // a duplicate of a call that ran: answered empty
}

void Session::AutoSequencer::park(bool& reset, bool& skip)
{
    beginWaiting(); // before anything changes: without a waiting place the call is refused as it came
    Session& s = *session_;
    CallSequence::State& calls = calls_.state();
    const std::uint32_t n = number_;
    const auto abort = [&s, n] {
        return HttpExceptImpl(
            __FILE__, __LINE__, kSequencerFunction, true, 400,
            Format(boost::format("Aborting request #%1% in session %2%.") % n % s.sessionIdText_));
    };

    if (const auto duplicate = calls.parked.find(n); duplicate != calls.parked.end()) {
        LogLine(Format(boost::format("%1%Warning: Duplicate of queued request #%2% received in session %3%. "
                                     "Skipping first instance of request.") %
                       ProgramLog::MakeLogPrefix() % n % s.sessionIdText_));
        const std::shared_ptr<ParkedRequest> first = duplicate->second;
        calls.parked.erase(duplicate);
        first->state = ParkedRequest::kAborted;
        first->signal();
    }
    if (s.closed_) {
        throw abort();
    }
    // Sent again before its turn, a number given up or dropped has not run: it waits for its turn
    // once more instead of being stepped over.
    calls.finished.erase(n);

    const auto self = std::make_shared<ParkedRequest>();
    calls.parked[n] = self;
    LogDebug(boost::format("%1%Request #%2% in session %3% waits for request #%4%.") %
             ProgramLog::MakeLogPrefix() % n % s.sessionIdText_ % calls.expected);
    // The entry goes however this ends, unless a reset, a close or a duplicate already replaced it.
    struct Unpark
    {
        CallSequence::State& calls;
        std::uint32_t number;
        const std::shared_ptr<ParkedRequest>& request;
        ~Unpark()
        {
            const auto entry = calls.parked.find(number);
            if (entry != calls.parked.end() && entry->second == request) {
                calls.parked.erase(entry);
            }
        }
    } unpark{calls, n, self};

    // Whether the last wait ended with nothing moved: the second such wait in a row gives the call up.
    bool waitedInVain = false;
    for (;;) {
        const std::uint32_t expectedBefore = calls.expected;
        calls_.wait(*self, Environment().sequencerWait(), *clientGone_);
        // A wake-up that came while the call retook the lock after its wait had run out is seen
        // here, not as the end of the next wait.
        self->takeSignal();
        // Whether the sequence moved during the wait, whether or not the call was woken for it: a
        // call ran (also one that still ran when the wait ran out), or a number was passed over
        // whose call was then refused before it ran.
        const bool moved = calls.expected != expectedBefore;
        const int state = self->state;
        if (state == ParkedRequest::kReset || ended()) {
            reset = true;
            return;
        }
        if (state == ParkedRequest::kAborted || s.closed_) {
            throw abort();
        }
        if (*clientGone_) {
            // Nobody waits for its answer: it does not run, and the sequence goes on past it. Sent
            // again, it is answered as not run once its turn has passed.
            LogLine(Format(boost::format("%1%Dropping request #%2% in session %3%: its client has gone.") %
                           ProgramLog::MakeLogPrefix() % n % s.sessionIdText_));
            if (n == calls.expected) {
                calls.moveOn(calls.nextExpected(n));
                calls.wakeParked(ParkedRequest::kRecheck);
            } else {
                calls.finished.insert(n);
            }
            NotRun(s.sessionIdText_, n, false);
        }
        if (state != ParkedRequest::kWaiting && state != ParkedRequest::kRecheck) {
            throw std::runtime_error(Format(
                boost::format("%1%Error: Unexpected continuation state %2% of request #%3% in session %4%.") %
                ProgramLog::MakeLogPrefix() % state % n % s.sessionIdText_));
        }
        if (n == calls.expected) {
            return;
        }
        if (n < calls.expected) {
            passed(skip);
            return;
        }
        self->state = ParkedRequest::kWaiting;
        if (moved) {
            waitedInVain = false;
            LogDebug(boost::format("%1%Request #%2% in session %3% waits for request #%4%.") %
                     ProgramLog::MakeLogPrefix() % n % s.sessionIdText_ % calls.expected);
            continue;
        }
        if (waitedInVain) {
            // The second wait in a row in which nothing moved: this call is given up, and the
            // sequence steps over it.
            LogLine(
                Format(boost::format("%1%Warning: Request #%2% in session %3% timed out while waiting for "
                                     "request #%4%.") %
                       ProgramLog::MakeLogPrefix() % n % s.sessionIdText_ % calls.expected));
            nlohmann::ordered_json notice;
            notice["requestTimeout"] = true;
            notice["request"] = n;
            s.replies_.pushNotification(notice.dump());
            calls.finished.insert(n);
            NotRun(s.sessionIdText_, n, false);
        }
        // The first wait in vain: the lowest call waiting moves on, the others wait once more.
        if (!lowestWaiting()) {
            waitedInVain = true;
            continue;
        }
        const std::uint32_t first = calls.expected;
        calls.moveOn(n); // the numbers missing did not run
        LogLine(Format(
            boost::format("%1%Warning: Assuming request(s) #%2% to #%3%, which we have been waiting for "
                          "in session %4%, have been lost and move on to #%5%.") %
            ProgramLog::MakeLogPrefix() % first % (n - 1) % s.sessionIdText_ % n));
        nlohmann::ordered_json notice;
        notice["lostRequest"] = true;
        notice["first"] = first;
        notice["last"] = n - 1;
        s.replies_.pushNotification(notice.dump());
        return;
    }
}

Session::AutoSequencer::~AutoSequencer()
{
    // A call refused before it reached its engine (no room for its answer or its arguments, a
    // request it cannot make) did not run: its number stays due, so that sent again it runs, and
    // the calls parked after it wait for it as for any number missing.
    if (!runs_ || !calls_.state().callStarted) {
        return;
    }
    CallSequence::State& calls = calls_.state();
    calls.moveOn(calls.nextExpected(number_), number_);
    calls.wakeParked(ParkedRequest::kRecheck);
}

} // namespace TealProxy::HttpServer
