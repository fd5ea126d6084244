/*
 * Counts what clients hold of one pool, per client address and in total, under one mutex, and
 * decides by the pool's bounds whether a take fits. Take checks and adds in one locked step, so
 * two threads cannot both claim the same room. Hold adds without checking, and Give subtracts.
 * ClientShare holds one unit for an object's lifetime and gives it back on destruction,
 * move-assignment or Release.
 */
#include "WebServer/Access/ClientShares.h"

#include <algorithm>
#include <utility>

namespace TealProxy::Access {

bool ClientShares::FitsLocked(const std::string& client, std::size_t amount, std::size_t ownHeld) const
{
    const auto found = held_.find(client);
    const std::size_t mine = found == held_.end() ? 0 : found->second;
    // The min keeps the unsigned subtraction from wrapping when Hold has pushed total_ above
    // inAll_; the room is then 0.
    const bool inAll = amount <= inAll_ - std::min(total_, inAll_);
    // A client holding nothing passes this test with ownHeld 0, whatever the amount.
    const bool ownBound = mine == ownHeld || amount <= perClient_ - std::min(mine, perClient_);
    // Beyond the open part of the pool only an address that holds little takes more.
    const bool open = total_ + amount <= inAll_ - kept_;
    // Example: inAll 10, kept 2, keptPerClient 1, total 8. A client holding 0 may take 1 more; one
    // holding 1 may not.
    const bool keptRoom = open || mine + amount <= keptPerClient_;
    return inAll && ownBound && keptRoom;
}

bool ClientShares::Take(const std::string& client, std::size_t amount, std::size_t ownHeld)
{
    std::lock_guard lock(lock_);
    if (!FitsLocked(client, amount, ownHeld)) {
        return false;
    }
    held_[client] += amount;
    total_ += amount;
    return true;
}

void ClientShares::Hold(const std::string& client, std::size_t amount)
{
    if (amount == 0) {
        return;
    }
    std::lock_guard lock(lock_);
    held_[client] += amount;
    total_ += amount;
}

void ClientShares::Give(const std::string& client, std::size_t amount)
{
    std::lock_guard lock(lock_);
    const auto found = held_.find(client);
    if (found == held_.end()) {
        return;
    }
    // Giving back more than is held only empties the entry, and an unknown client is ignored.
    const std::size_t given = std::min(amount, found->second);
    total_ -= given;
    found->second -= given;
    if (found->second == 0) {
        held_.erase(found); // the map holds only the addresses holding something
    }
}

bool ClientShares::Fits(const std::string& client, std::size_t amount)
{
    std::lock_guard lock(lock_);
    return FitsLocked(client, amount, 0);
}

ClientShare::ClientShare(ClientShares& shares, std::string client)
{
    if (shares.Take(client)) {
        shares_ = &shares;
        client_ = std::move(client);
    }
}

// Nulling the source's pointer means the unit is given back only once, by whichever object holds
// it last.
ClientShare::ClientShare(ClientShare&& other) noexcept
    : shares_(std::exchange(other.shares_, nullptr)), client_(std::move(other.client_))
{
}

ClientShare& ClientShare::operator=(ClientShare&& other) noexcept
{
    if (this != &other) {
        // The self-check prevents releasing this object's unit and then taking back its own
        // pointer, now null.
        Release();
        shares_ = std::exchange(other.shares_, nullptr);
        client_ = std::move(other.client_);
    }
    return *this;
}

void ClientShare::Release() noexcept
{
    if (shares_ != nullptr) {
        std::exchange(shares_, nullptr)->Give(client_);
    }
}

} // namespace TealProxy::Access
