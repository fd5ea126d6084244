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

} // namespace

ConnectionPlan PlanConnections(std::size_t descriptors, const PoolBounds& pools)
{
    const std::size_t others = kReservedDescriptors + pools.sessions + pools.answers + pools.uploads;
    ConnectionPlan plan{.receiving = kMostReceivingConnections,
                        .served = Served(kMostReceivingConnections, pools),
                        .needed = others + Served(kMostReceivingConnections, pools)};
    if (plan.needed <= descriptors) {
        return plan;
    }
    // The most connections whose sixteenth more still fits beside the other descriptors; of them
    // the receiving ones take what the waiting and owed ones leave (at least one, however short the
    // limit: the log says the pools are not served then).
    const std::size_t room = descriptors > others ? descriptors - others : 0;
    const std::size_t held = room * 16 / 17;
    const std::size_t pooled = pools.waiting + pools.answers;
    plan.receiving = std::max<std::size_t>(1, held > pooled ? held - pooled : 0);
    plan.served = Served(plan.receiving, pools);
    return plan;
}

const ConnectionPlan& CurrentConnectionPlan()
{
    static const ConnectionPlan plan = [] {
        const PoolBounds pools{.sessions = Access::SessionSeats().InAll(),
                               .waiting = Access::WaitingConnections().InAll(),
                               .answers = Access::AnswerPlaces().InAll(),
                               .uploads = Access::UploadSlots().InAll()};
        const std::size_t descriptors = Platform::OpenFileLimit();
        const ConnectionPlan planned = PlanConnections(descriptors, pools);
        if (planned.needed > descriptors) {
            ProgramLog::Log(
                "The open-file limit of " + std::to_string(descriptors) + " is lower than the " +
                std::to_string(planned.needed) +
                " descriptors the pools need: " + std::to_string(planned.receiving) +
                " connections may be receiving their request (" + std::to_string(kMostReceivingConnections) +
                " with enough), " + std::to_string(planned.served) +
                " served in all. Raise the hard limit (LimitNOFILE of the service's unit, ulimit -Hn)");
        }
        return planned;
    }();
    return plan;
}

} // namespace TealProxy::HttpServer
