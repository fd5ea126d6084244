#include "WebServer/Access/ServerShares.h"

#include "WebServer/RunModes/ProcessSettings.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"

#include <algorithm>

using TealConfig::GetConfigInt;

namespace TealProxy::Access {
namespace {

// A setting of at least one.
std::size_t Positive(const TealConfig::ConfigKey& key, int defaultValue)
{
    return static_cast<std::size_t>(std::max(1, GetConfigInt(key, defaultValue)));
}

// The bound of one client address: its own in a server, all of it in a console front end.
std::size_t PerClient(std::size_t perClient, std::size_t inAll)
{
    return ProcessSettings::serverMode ? std::min(perClient, inAll) : inAll;
}

// A pool of `inAll`, `perClient` of it for one address, keeping its room for the others.
ClientShares* NewPool(std::size_t perClient, std::size_t inAll, std::size_t place = 1)
{
    const KeptRoom kept = KeptRoomOf(inAll, place);
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never freed, on purpose (see Kept)
    return new ClientShares(PerClient(perClient, inAll), inAll, kept.room, kept.perClient);
}

// The pools' bounds within the open-file limit.
const HttpServer::ConnectionPlan& Plan()
{
    return HttpServer::CurrentConnectionPlan();
}

// Kept: the shares are never destroyed, since what holds a share (a session in the session table,
// a connection thread still running while the process ends) may give it back after static
// objects are gone.

} // namespace

HttpServer::PoolBounds ConfiguredPools()
{
    return {.sessions = Positive(ConfigKeys::MaxSessions, ConfigKeys::kMaxSessions),
            .waiting = Positive(ConfigKeys::MaxWaiting, ConfigKeys::kMaxWaiting),
            .answers = Positive(ConfigKeys::MaxAnswers, ConfigKeys::kMaxAnswers),
            .uploads = Positive(ConfigKeys::MaxUploads, ConfigKeys::kMaxUploads)};
}

KeptRoom KeptRoomOf(std::size_t inAll, std::size_t place)
{
    if (!ProcessSettings::serverMode) {
        return {};
    }
    // An address takes at most an eighth of the kept room (at least one place), so filling it takes
    // at least eight further addresses (one per place where it is smaller than eight places), not
    // the two or three holding a little each. A pool too small for a sixteenth to make a place
    // keeps one all the same: else the addresses that fill their shares fill all of it.
    const std::size_t room = std::min(inAll, std::max(place, inAll / 16));
    return {room, std::max(place, room / 8)};
}

ClientShares& SessionSeats()
{
    static ClientShares* seats = NewPool(
        Positive(ConfigKeys::MaxSessionsPerClient, ConfigKeys::kMaxSessionsPerClient), Plan().pools.sessions);
    return *seats;
}

ClientShares& WaitingConnections()
{
    static ClientShares* waiting = NewPool(
        Positive(ConfigKeys::MaxWaitingPerClient, ConfigKeys::kMaxWaitingPerClient), Plan().pools.waiting);
    return *waiting;
}

ClientShares& AnswerPlaces()
{
    static ClientShares* places = NewPool(
        Positive(ConfigKeys::MaxWaitingPerClient, ConfigKeys::kMaxWaitingPerClient), Plan().pools.answers);
    return *places;
}

ClientShares& UploadSlots()
{
    static const std::size_t slots = Plan().pools.uploads;
    static ClientShares* uploads = NewPool(std::max<std::size_t>(1, slots / 2), slots);
    return *uploads;
}

std::chrono::seconds MaxUploadTime()
{
    static const std::chrono::seconds most(Positive(ConfigKeys::MaxUploadTime, ConfigKeys::kMaxUploadTime));
    return most;
}

std::size_t ReceivingPerClient(std::size_t inAll)
{
    static const std::size_t perClient =
        Positive(ConfigKeys::MaxWaitingPerClient, ConfigKeys::kMaxWaitingPerClient);
    return PerClient(perClient, inAll);
}

// Server/MaxBodyMemory in bytes.
std::size_t BodyCap()
{
    static const std::size_t cap =
        std::size_t{1024} * 1024 * Positive(ConfigKeys::MaxBodyMemory, ConfigKeys::kMaxBodyMemory);
    return cap;
}

ClientShares& BodyMemory()
{
    static ClientShares* memory = NewPool(BodyCap() / 2, BodyCap(), kRequestMemoryPlace);
    return *memory;
}

ClientShares& UploadFiles()
{
    static ClientShares* files = NewPool(BodyCap() / 2, BodyCap(), kRequestMemoryPlace);
    return *files;
}

std::size_t MaxQueuedCalls()
{
    static const std::size_t most = Positive(ConfigKeys::MaxQueuedCalls, ConfigKeys::kMaxQueuedCalls);
    return most;
}

std::size_t MaxQueuedAnswers()
{
    static const std::size_t most = Positive(ConfigKeys::MaxQueuedAnswers, ConfigKeys::kMaxQueuedAnswers);
    return most;
}

std::size_t MaxQueuedAnswerBytes()
{
    static const std::size_t most =
        std::size_t{1024} * 1024 *
        Positive(ConfigKeys::MaxQueuedAnswerMemory, ConfigKeys::kMaxQueuedAnswerMemory);
    return most;
}

std::chrono::milliseconds MaxKeepAlivePeriod()
{
    static const std::chrono::milliseconds most =
        std::chrono::seconds(Positive(ConfigKeys::MaxKeepAlivePeriod, ConfigKeys::kMaxKeepAlivePeriod));
    return most;
}

} // namespace TealProxy::Access
