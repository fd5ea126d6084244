// Runs the numbered API calls of a session in order: due calls run, later ones park until their
// turn, passed ones are dropped, and missing ones are given up after bounded waits.
#include "WebServer/Common/HttpException.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionClock.h"
#include "WebServer/Sessions/SessionEnvironment.h"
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

} // namespace

Session::AutoSequencer::AutoSequencer(std::shared_ptr<Session> session, std::uint32_t number, bool& reset,
                                      bool& skip)
    : session_(std::move(session)), number_(number), lock_(session_->apiLock_)
{
    reset = false;
    skip = false;
    Session& s = *session_;
    if (number_ == s.expectedSequence_) {
        return;
    }
    if (number_ < s.expectedSequence_) {
        if (ProgramLog::DebugLevel() >= 2) {
            LogLine(Format(
                boost::format("%1%Skipping received request #%2% in session %3% as we have already moved "
                              "on and are currently waiting for #%4%.") %
                ProgramLog::MakeLogPrefix() % number_ % s.sessionIdText_ % s.expectedSequence_));
        }
        skip = true;
        s.finishedSequences_.insert(number_);
        return;
    }
    if (number_ - s.expectedSequence_ > kMaxSequenceAhead) {
        // A number far ahead would park until given up and then move the sequence past every
        // number in between (past the top of the range, back to 0).
        throw HttpExceptImpl(__FILE__, __LINE__, kSequencerFunction, true, 400, std::string("Bad Request"));
    }
    park(reset, skip);
    if (reset) {
        sequencerState_ = 3;
    }
}

void Session::AutoSequencer::park(bool& reset, bool& skip)
{
    Session& s = *session_;
    const std::uint32_t n = number_;
    const auto abort = [&s, n] {
        return HttpExceptImpl(
            __FILE__, __LINE__, kSequencerFunction, true, 400,
            Format(boost::format("Aborting request #%1% in session %2%.") % n % s.sessionIdText_));
    };

    if (const auto duplicate = s.parkedCalls_.find(n); duplicate != s.parkedCalls_.end()) {
        LogLine(Format(boost::format("%1%Warning: Duplicate of queued request #%2% received in session %3%. "
                                     "Skipping first instance of request.") %
                       ProgramLog::MakeLogPrefix() % n % s.sessionIdText_));
        const std::shared_ptr<Suspend> first = duplicate->second;
        s.parkedCalls_.erase(duplicate);
        first->state = Suspend::kAborted;
        first->signal();
    }
    if (s.closed_) {
        throw abort();
    }

    const auto self = std::make_shared<Suspend>(session_, tickClock(), "seq(" + std::to_string(n) + ")");
    s.parkedCalls_[n] = self;
    // The entry goes however this ends, unless a reset, a close or a duplicate already replaced it.
    struct Unpark
    {
        Session& session;
        std::uint32_t number;
        const std::shared_ptr<Suspend>& suspend;
        ~Unpark()
        {
            const auto entry = session.parkedCalls_.find(number);
            if (entry != session.parkedCalls_.end() && entry->second == suspend) {
                session.parkedCalls_.erase(entry);
            }
        }
    } unpark{s, n, self};

    for (;;) {
        const bool signalled = self->waitFor(lock_, Environment().sequencerWait);
        const int state = self->state;
        if (state == Suspend::kReset) {
            reset = true;
            return;
        }
        if (state == Suspend::kAborted || s.closed_) {
            throw abort();
        }
        if (state != Suspend::kWaiting && state != Suspend::kRecheck) {
            throw std::runtime_error(Format(
                boost::format("%1%Error: Unexpected continuation state %2% of request #%3% in session %4%.") %
                ProgramLog::MakeLogPrefix() % state % n % s.sessionIdText_));
        }
        if (n == s.expectedSequence_) {
            return;
        }
        if (n < s.expectedSequence_) {
            if (ProgramLog::DebugLevel() >= 2) {
                LogLine(
                    Format(boost::format("%1%Skipping waiting request #%2% in session %3% as we have already "
                                         "moved on and are currently waiting for #%4%.") %
                           ProgramLog::MakeLogPrefix() % n % s.sessionIdText_ % s.expectedSequence_));
            }
            skip = true;
            s.finishedSequences_.insert(n);
            return;
        }
        if (signalled) {
            self->state = Suspend::kWaiting;
            continue;
        }
        if (state == Suspend::kRecheck) {
            // The second time-out in a row: give this call up.
            LogLine(
                Format(boost::format("%1%Warning: Request #%2% in session %3% timed out while waiting for "
                                     "request #%4%.") %
                       ProgramLog::MakeLogPrefix() % n % s.sessionIdText_ % s.expectedSequence_));
            nlohmann::ordered_json notice;
            notice["requestTimeout"] = true;
            notice["request"] = n;
            s.pushNotification(notice.dump());
            skip = true;
            s.finishedSequences_.insert(n);
            return;
        }
        // The first time-out: the lowest parked call moves on, the others wait once more.
        if (!s.parkedCalls_.empty() && s.parkedCalls_.begin()->first < n) {
            self->state = Suspend::kRecheck;
            continue;
        }
        const std::uint32_t first = s.expectedSequence_;
        s.expectedSequence_ = n;
        LogLine(Format(
            boost::format("%1%Warning: Assuming request(s) #%2% to #%3%, which we have been waiting for "
                          "in session %4%, have been lost and move on to #%5%.") %
            ProgramLog::MakeLogPrefix() % first % (n - 1) % s.sessionIdText_ % n));
        nlohmann::ordered_json notice;
        notice["lostRequest"] = true;
        notice["first"] = first;
        notice["last"] = n - 1;
        s.pushNotification(notice.dump());
        return;
    }
}

Session::AutoSequencer::~AutoSequencer()
{
    if (sequencerState_ != 1) {
        return;
    }
    Session& s = *session_;
    if (s.finishedSequences_.count(number_) == 0) {
        s.expectedSequence_ = s.nextExpected(number_);
    }
    // Numbers below the expected one can no longer matter.
    s.finishedSequences_.erase(s.finishedSequences_.begin(),
                               s.finishedSequences_.lower_bound(s.expectedSequence_));
    s.wakeParked(Suspend::kRecheck);
}

void Session::wakeParked(int state)
{
    for (const auto& [number, suspend] : parkedCalls_) {
        suspend->state = state;
        suspend->signal();
    }
}

std::uint32_t Session::nextExpected(std::uint32_t n) const
{
    std::uint32_t next = n + 1;
    while (finishedSequences_.count(next) != 0) {
        ++next;
    }
    return next;
}

} // namespace TealProxy::HttpServer
