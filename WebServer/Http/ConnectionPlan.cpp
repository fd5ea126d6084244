#include "WebServer/Http/ConnectionPlan.h"

#include "WebServer/Access/ServerShares.h"
#include "base/log/ProgramLog.h"
#include "platform/OpenFileLimit.h"

#include <algorithm>
#include <string>
#include <utility>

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

// The pools and the receiving connections with every bound above `cap` cut to it.
ConnectionPlan Capped(const PoolBounds& configured, std::size_t cap)
{
    ConnectionPlan plan{.pools = {.sessions = std::min(configured.sessions, cap),
                                  .waiting = std::min(configured.waiting, cap),
                                  .answers = std::min(configured.answers, cap),
                                  .uploads = std::min(configured.uploads, cap)},
                        .receiving = std::min(kMostReceivingConnections, cap),
                        .served = 0,
                        .needed = 0,
                        .holds = 0};
    return plan;
}

} // namespace

ConnectionPlan PlanConnections(std::size_t descriptors, const PoolBounds& configured)
{
    const auto fits = [&](const ConnectionPlan& cut) {
        return Needed(cut.receiving, cut.pools) <= descriptors;
    };
    std::size_t over = std::max({configured.sessions, configured.waiting, configured.answers,
                                 configured.uploads, kMostReceivingConnections});
    ConnectionPlan plan = Capped(configured, over);
    if (!fits(plan)) {
        // The largest bounds give way first: every one is cut to the largest cap with which the sum
        // still fits (at least one, however short the limit: the log says the pools are not served
        // then), so that one large pool never starves the small ones; what is left below the limit
        // goes back one each to those that were cut, while it fits.
        std::size_t cap = 1;
        while (over - cap > 1) {
            const std::size_t middle = cap + (over - cap) / 2;
            (fits(Capped(configured, middle)) ? cap : over) = middle;
        }
        plan = Capped(configured, cap);
        const std::pair<std::size_t*, std::size_t> bounds[] = {{&plan.pools.sessions, configured.sessions},
                                                               {&plan.pools.waiting, configured.waiting},
                                                               {&plan.pools.answers, configured.answers},
                                                               {&plan.pools.uploads, configured.uploads},
                                                               {&plan.receiving, kMostReceivingConnections}};
        for (const auto& [bound, bySettings] : bounds) {
            if (fits(plan) && *bound < bySettings) {
                ++*bound;
                if (!fits(plan)) {
                    --*bound;
                }
            }
        }
    }
    plan.served = Served(plan.receiving, plan.pools);
    plan.needed = Needed(kMostReceivingConnections, configured);
    plan.holds = Needed(plan.receiving, plan.pools);
    return plan;
}

std::string ShortageNotice(std::size_t descriptors, const ConnectionPlan& plan)
{
    if (plan.needed <= descriptors) {
        return {};
    }
    std::string notice =
        "The open-file limit of " + std::to_string(descriptors) + " is lower than the " +
        std::to_string(plan.needed) + " descriptors the pools need: they are cut to " +
        std::to_string(plan.pools.sessions) + " sessions, " + std::to_string(plan.pools.waiting) +
        " waiting places, " + std::to_string(plan.pools.answers) + " answers owed, " +
        std::to_string(plan.pools.uploads) + " uploads; " + std::to_string(plan.receiving) +
        " connections may be receiving their request (" + std::to_string(kMostReceivingConnections) +
        " with enough), " + std::to_string(plan.served) + " served in all.";
    if (plan.holds > descriptors) {
        notice += " Even so they need " + std::to_string(plan.holds) +
                  " descriptors: the pools are not served then, requests meet the limit.";
    }
    return notice + " Raise the hard limit (LimitNOFILE of the service's unit, ulimit -Hn)";
}

const ConnectionPlan& CurrentConnectionPlan()
{
    static const ConnectionPlan plan = [] {
        const std::size_t descriptors = Platform::OpenFileLimit();
        const ConnectionPlan planned = PlanConnections(descriptors, Access::ConfiguredPools());
        if (const std::string notice = ShortageNotice(descriptors, planned); !notice.empty()) {
            ProgramLog::Log(notice);
        }
        return planned;
    }();
    return plan;
}

} // namespace TealProxy::HttpServer
