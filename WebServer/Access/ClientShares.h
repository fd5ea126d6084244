// What the clients of the server hold of one thing all of them share (waiting connections,
// sessions, upload slots, body memory), counted per client address and in all, each with its bound,
// so that one address can never take what every browser needs. The address is the client address
// of AccessRules rule 6: the connection's peer as the kernel reports it, or the client a trusted
// reverse proxy forwards; never a header any other client writes.
//
// Each pool may keep room at its end for the addresses that hold little: the last `kept` of it go
// only to an address that holds, with what it takes, at most `keptPerClient`. So the few addresses
// that hold their shares can fill the rest of a pool but never refuse every other client.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace TealProxy::Access {

// Any thread may take and give back, under any other lock: `lock_` guards `held_` and `total_`, and
// nothing else is locked while it is held.
class ClientShares
{
public:
    // perClient: the most one address may hold; inAll: the most all may hold together; kept: the
    // room at the end of inAll taken only by an address that then holds at most keptPerClient.
    ClientShares(std::size_t perClient, std::size_t inAll, std::size_t kept = 0,
                 std::size_t keptPerClient = 0)
        : perClient_(perClient), inAll_(inAll), kept_(std::min(kept, inAll)), keptPerClient_(keptPerClient)
    {
    }
    ClientShares(const ClientShares&) = delete;
    ClientShares& operator=(const ClientShares&) = delete;

    // Takes `amount` more for the client when it fits: under the bound in all, and under the
    // client's bound unless all the client holds is `ownHeld` (what the caller's request holds
    // already, so that one request alone may pass the client's bound); of the kept room only
    // while the client then holds at most its part of it. False (nothing taken) else.
    bool Take(const std::string& client, std::size_t amount = 1, std::size_t ownHeld = 0);
    // Counts `amount` more for the client whatever the bounds: for what is held already (the
    // answer of a call that has run), so that later takes see it.
    void Hold(const std::string& client, std::size_t amount);
    // Gives back what Take or Hold took.
    void Give(const std::string& client, std::size_t amount = 1);
    // Whether `amount` more would fit for a new request of the client now.
    bool Fits(const std::string& client, std::size_t amount);
    std::size_t PerClient() const { return perClient_; }
    std::size_t InAll() const { return inAll_; }

private:
    // The caller holds lock_.
    bool FitsLocked(const std::string& client, std::size_t amount, std::size_t ownHeld) const;

    const std::size_t perClient_;
    const std::size_t inAll_;
    const std::size_t kept_;
    const std::size_t keptPerClient_;
    std::mutex lock_;
    std::map<std::string, std::size_t> held_; // addresses holding something
    std::size_t total_ = 0;
};

// What one request or session holds of a ClientShares; given back when it goes. Empty when
// default-made, moved from, or when its Take did not fit.
class ClientShare
{
public:
    ClientShare() = default;
    // Takes one for the client; test it with bool.
    ClientShare(ClientShares& shares, std::string client);
    ~ClientShare() { Release(); }
    ClientShare(ClientShare&& other) noexcept;
    ClientShare& operator=(ClientShare&& other) noexcept;
    ClientShare(const ClientShare&) = delete;
    ClientShare& operator=(const ClientShare&) = delete;

    explicit operator bool() const { return shares_ != nullptr; }
    // Gives it back now.
    void Release() noexcept;

private:
    ClientShares* shares_ = nullptr;
    std::string client_;
};

} // namespace TealProxy::Access
