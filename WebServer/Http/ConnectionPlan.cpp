#include "WebServer/Http/ConnectionPlan.h"

#include "WebServer/Access/ServerShares.h"
#include "base/log/ProgramLog.h"
#include "platform/OpenFileLimit.h"

#include <algorithm>
#include <string>

namespace TealProxy::HttpServer {
namespace {

// The connections held by `receiving` still receiving and the pools' waiting and owed ones, and a
// sixteenth more.
std::size_t Served(std::size_t receiving, const PoolBounds& pools)
{
    const std::size_t held = receiving + pools.waiting + pools.answers;
    return held + held / 16;
}

// The descriptors a process needs with these pools and `receiving` connections still receiving.
std::size_t Needed(std::size_t receiving, const PoolBounds& pools)
{
    return kReservedDescriptors + pools.sessions + pools.answers + pools.uploads + Served(receiving, pools);
}

// `bound` cut to `room` of every `need` descriptors, at least one.
std::size_t Cut(std::size_t bound, std::size_t room, std::size_t need)
{
    return std::max<std::size_t>(1, bound * room / need);
}

} // namespace

ConnectionPlan PlanConnections(std::size_t descriptors, const PoolBounds& configured)
{
    ConnectionPlan plan{.pools = configured,
                        .receiving = kMostReceivingConnections,
                        .served = Served(kMostReceivingConnections, configured),
                        .needed = Needed(kMostReceivingConnections, configured)};
    if (plan.needed <= descriptors) {
        return plan;
    }
    // Every pool that holds descriptors gives way in the same proportion as the connections still
    // receiving, so that none of them takes what the others need; of what rounding leaves over the
    // limit the receiving connections give way (each bound at least one, however short the limit:
    // the log says the pools are not served then).
    const std::size_t room = descriptors > kReservedDescriptors ? descriptors - kReservedDescriptors : 0;
    const std::size_t need = plan.needed - kReservedDescriptors;
    plan.pools = {.sessions = Cut(configured.sessions, room, need),
                  .waiting = Cut(configured.waiting, room, need),
                  .answers = Cut(configured.answers, room, need),
                  .uploads = Cut(configured.uploads, room, need)};
    plan.receiving = Cut(kMostReceivingConnections, room, need);
    while (plan.receiving > 1 && Needed(plan.receiving, plan.pools) > descriptors) {
        --plan.receiving;
    }
    plan.served = Served(plan.receiving, plan.pools);
    return plan;
}

const ConnectionPlan& CurrentConnectionPlan()
{
    static const ConnectionPlan plan = [] {
        const std::size_t descriptors = Platform::OpenFileLimit();
        const ConnectionPlan planned = PlanConnections(descriptors, Access::ConfiguredPools());
        if (planned.needed > descriptors) {
            ProgramLog::Log(
                "The open-file limit of " + std::to_string(descriptors) + " is lower than the " +
                std::to_string(planned.needed) + " descriptors the pools need: they are cut to " +
                std::to_string(planned.pools.sessions) + " sessions, " +
                std::to_string(planned.pools.waiting) + " waiting places, " +
                std::to_string(planned.pools.answers) + " answers owed, " +
                std::to_string(planned.pools.uploads) + " uploads; " + std::to_string(planned.receiving) +
                " connections may be receiving their request (" + std::to_string(kMostReceivingConnections) +
                " with enough), " + std::to_string(planned.served) +
                " served in all. Raise the hard limit (LimitNOFILE of the service's unit, ulimit -Hn)");
        }
        return planned;
    }();
    return plan;
}

} // namespace TealProxy::HttpServer
