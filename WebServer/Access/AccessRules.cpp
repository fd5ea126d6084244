// The front end's access decisions; the rules are stated in the header.
#include "WebServer/Access/AccessRules.h"

#include "WebServer/Access/LoopbackPeer.h"
#include "WebServer/Common/TextHelpers.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/algorithm/string/case_conv.hpp>
#include <climits>
#include <dlib/server/server_http.h>
#include <ifaddrs.h>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <unistd.h>

using TealConfig::GetConfigString;

namespace TealProxy::Access {

// Strips any port, then compares the lowered name. "LOCALHOST:8080" passes as "localhost". A bare
// "::1" loses ":1" as its port, leaves ":" and is refused, so an IPv6 name must come bracketed.
bool IsAcceptedHost(const std::optional<std::string>& header, bool listenGlobally,
                    const std::set<std::string>& ownNames)
{
    // A missing header is accepted in every mode. An empty one is refused, since it matches no
    // name below.
    if (!header) {
        return true;
    }
    std::string host = *header;
    Trim(host, 3);
    // "name" or "name:port", nothing else (two Host headers arrive joined by a blank).
    const std::size_t colon = host.rfind(':');
    // A text ending in ']' is a bracketed IPv6 name without a port, so its last colon lies inside
    // the brackets and is not a port separator.
    if (colon != std::string::npos && host.back() != ']') {
        const std::string port = host.substr(colon + 1);
        // "localhost:" (empty port) and "localhost:123456" (six digits) are refused here.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        host.erase(colon);
    }
    boost::algorithm::to_lower(host);
    if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") {
        return true;
    }
    // ownNames is compared as given, so its entries must be lower case, as host is by now.
    return listenGlobally && ownNames.count(host) != 0;
}

// An absent header is accepted here already, so the general overload always gets a value.
bool IsAcceptedHost(const dlib::incoming_things& request)
{
    const auto header = request.headers.find("Host");
    if (header == request.headers.end()) {
        return true;
    }
    // The own names are only gathered once a listener on every interface needs them.
    return IsAcceptedHost(header->second, ProcessSettings::listenGlobally,
                          ProcessSettings::listenGlobally ? OwnHostNames() : std::set<std::string>());
}

const std::set<std::string>& OwnHostNames()
{
    // The function-local static is built once, at the first call, and the language makes that one
    // initialisation safe across threads. Later changes of interfaces or configuration are not
    // seen.
    static const std::set<std::string> names = [] {
        std::set<std::string> found;
        char name[HOST_NAME_MAX + 1] = {};
        // Passing one byte less than the buffer keeps a final zero even when the name is cut
        // short.
        if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
            found.insert(boost::algorithm::to_lower_copy(std::string(name)));
        }
        for (const std::string& address : LocalAddresses()) {
            // IPv6 addresses are stored bracketed, as they appear in a Host header: "fe80::1" is
            // stored as "[fe80::1]".
            found.insert(address.find(':') == std::string::npos ? address : "[" + address + "]");
        }
        // Entries are split on whitespace, and an unset key gives no names.
        std::istringstream listed(GetConfigString(ConfigKeys::AllowedHosts, ""));
        for (std::string host; listed >> host;) {
            found.insert(boost::algorithm::to_lower_copy(host));
        }
        return found;
    }();
    return names;
}

bool IsAcceptedUser(bool serverMode, std::optional<uid_t> peerUser, uid_t owner)
{
    // A peer user that could not be told (nothing) never equals the engaged owner, so outside
    // server mode it is refused.
    return serverMode || peerUser == std::optional<uid_t>(owner);
}

bool IsAcceptedConnection(const std::string& peerIp, std::uint16_t peerPort, const std::string& localIp,
                          std::uint16_t localPort)
{
    if (ProcessSettings::serverMode) {
        return true;
    }
    static const uid_t owner = ::geteuid(); // the program never changes its user
    return IsAcceptedUser(false, LoopbackPeerUid(peerIp, peerPort, localIp, localPort), owner);
}

bool MayCreateSession(bool serverOptionGiven, bool peerIsLocal)
{
    return serverOptionGiven || peerIsLocal;
}

// Interfaces are read afresh on each call, so IsLocalAddress sees addresses added after start.
std::vector<std::string> LocalAddresses()
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return addresses;
    }
    // Frees the list on every return from here on.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Entries without an address are skipped. Families other than IPv4 and IPv6 leave raw null
        // below and are skipped too.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = nullptr;
        if (entry->ifa_addr->sa_family == AF_INET) {
            raw = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            raw = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        }
        if (raw != nullptr && ::inet_ntop(entry->ifa_addr->sa_family, raw, text, sizeof text) != nullptr) {
            addresses.emplace_back(text);
        }
    }
    return addresses;
}

bool IsLocalAddress(const std::string& address)
{
    // Loopback is accepted in both IPv6 spellings. Any other address must match an interface's
    // unbracketed inet_ntop text exactly.
    if (address == "127.0.0.1" || address == "[::1]" || address == "::1") {
        return true;
    }
    // An empty list means the interfaces could not be read: then only loopback is trusted.
    const std::vector<std::string> local = LocalAddresses();
    return std::find(local.begin(), local.end(), address) != local.end();
}

bool IsLocalRequest(const dlib::incoming_things& request)
{
    return IsLocalAddress(request.foreign_ip);
}

bool MayNameAbsolutePath(bool limitedFileAccess, const std::string& peerIp)
{
    return !limitedFileAccess && (peerIp.starts_with("127.") || peerIp == "::1");
}

bool MayNameAbsolutePath(const dlib::incoming_things& request)
{
    return MayNameAbsolutePath(ProcessSettings::limitedFileAccess, request.foreign_ip);
}

namespace {

// "host:port" in lower case, the port given or the scheme's.
std::string Authority(std::string hostPort, const std::string& scheme)
{
    // "localhost" with "http" becomes "localhost:80". "[::1]" ends in ']' and becomes "[::1]:80",
    // while "[::1]:8080" is kept as it is.
    Trim(hostPort, 3);
    boost::algorithm::to_lower(hostPort);
    const std::size_t colon = hostPort.rfind(':');
    const bool hasPort = colon != std::string::npos && hostPort.back() != ']';
    if (!hasPort) {
        hostPort += scheme == "https" ? ":443" : ":80";
    }
    return hostPort;
}

std::optional<std::string> Header(const dlib::incoming_things& request, const char* name)
{
    const auto found = request.headers.find(name);
    if (found == request.headers.end()) {
        // Returning nothing rather than an empty string lets callers tell an absent header from an
        // empty one.
        return std::nullopt;
    }
    return found->second;
}

} // namespace

bool IsCrossSite(const std::optional<std::string>& origin, const std::optional<std::string>& fetchSite,
                 const std::optional<std::string>& host)
{
    // Sec-Fetch-Site is weighed first: "same-site" or "cross-site" makes the request cross-site
    // even when Origin would match.
    if (fetchSite) {
        std::string site = *fetchSite;
        Trim(site, 3);
        boost::algorithm::to_lower(site);
        if (site != "same-origin" && site != "none") {
            return true;
        }
    }
    // Without Origin, only Sec-Fetch-Site could mark the request, and it has already passed.
    if (!origin) {
        return false;
    }
    std::string text = *origin;
    Trim(text, 3);
    boost::algorithm::to_lower(text);
    const std::size_t separator = text.find("://");
    if (separator == std::string::npos || !host) {
        return true; // "null", or nothing to compare with
    }
    const std::string scheme = text.substr(0, separator);
    std::string authority = text.substr(separator + 3);
    // This server speaks plain HTTP alone: a page of another scheme is another origin, whatever
    // host and port it names.
    if (scheme != "http" || authority.empty() || authority.find('/') != std::string::npos) {
        // A '/' after the authority is more than scheme, host and port, so such an Origin counts
        // as foreign.
        return true;
    }
    return Authority(authority, scheme) != Authority(*host, scheme);
}

bool IsCrossSite(const dlib::incoming_things& request)
{
    return IsCrossSite(Header(request, "Origin"), Header(request, "Sec-Fetch-Site"), Header(request, "Host"));
}

bool MayChangeByCookieAlone(const std::optional<std::string>& fetchSite)
{
    if (!fetchSite) {
        return false;
    }
    std::string site = *fetchSite;
    Trim(site, 3);
    boost::algorithm::to_lower(site);
    // Unlike IsCrossSite, "none" does not pass here, and neither does an absent header.
    return site == "same-origin";
}

bool MayChangeByCookieAlone(const dlib::incoming_things& request)
{
    return MayChangeByCookieAlone(Header(request, "Sec-Fetch-Site"));
}

std::optional<std::string> CanonicalAddress(std::string_view text)
{
    std::string address(text);
    // "[::1]:8080" gives close 4 with ':' after it, so the text becomes "::1". "[::1" and "[::1]x"
    // yield nothing.
    if (address.starts_with('[')) {
        const std::size_t close = address.find(']');
        // "[v6]" or "[v6]:port"
        if (close == std::string::npos || (close + 1 < address.size() && address[close + 1] != ':')) {
            return std::nullopt;
        }
        address = address.substr(1, close - 1);
    } else if (std::count(address.begin(), address.end(), ':') == 1) {
        address.erase(address.find(':')); // "v4:port"
    }
    unsigned char raw[sizeof(in6_addr)] = {};
    char canonical[INET6_ADDRSTRLEN] = {};
    const int family = address.find(':') == std::string::npos ? AF_INET : AF_INET6;
    // The round trip through raw bytes gives one spelling per address: "0:0:0:0:0:0:0:1" and "::1"
    // both come back as "::1", and "FE80::1" comes back as "fe80::1".
    if (::inet_pton(family, address.c_str(), raw) != 1 ||
        ::inet_ntop(family, raw, canonical, sizeof canonical) == nullptr) {
        return std::nullopt;
    }
    return std::string(canonical);
}

std::string ClientAddress(const std::string& peer, const std::optional<std::string>& forwardedFor,
                          const std::set<std::string>& trustedProxies)
{
    // The peer is looked up in canonical form, falling back to its raw text when it does not
    // parse.
    if (!forwardedFor || trustedProxies.empty() ||
        !trustedProxies.contains(CanonicalAddress(peer).value_or(peer))) {
        return peer;
    }
    std::vector<std::string> hops;
    std::string entry;
    // The appended comma flushes the last entry. Blanks and tabs split too, so "a, b" and headers
    // joined as "a,b c" all yield separate hops.
    for (const char c : *forwardedFor + ",") {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!entry.empty()) {
                hops.push_back(std::move(entry));
            }
            entry.clear();
        } else {
            entry += c;
        }
    }
    // From the nearest hop back: the first one no trusted proxy holds is the client as the
    // outermost trusted proxy saw it; what lies before it the client may have written itself.
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        const std::optional<std::string> address = CanonicalAddress(*hop);
        if (!address) {
            // One unparsable hop makes the whole header count for nothing.
            return peer;
        }
        if (!trustedProxies.contains(*address)) {
            return *address;
        }
    }
    // Only trusted proxies (or nothing at all): the farthest of them asked.
    return hops.empty() ? peer : *CanonicalAddress(hops.front());
}

const std::set<std::string>& TrustedProxies()
{
    // Read once. With none listed, ClientAddress always returns the peer.
    static const std::set<std::string> proxies = [] {
        std::set<std::string> found;
        std::istringstream listed(GetConfigString(ConfigKeys::TrustedProxies, ""));
        for (std::string entry; listed >> entry;) {
            if (const std::optional<std::string> address = CanonicalAddress(entry)) {
                found.insert(*address);
            } else {
                ProgramLog::Log("Server/TrustedProxies: \"" + ProgramLog::LoggedText(entry) +
                                "\" is not an address; it is left out");
            }
        }
        return found;
    }();
    return proxies;
}

std::string ClientAddress(const dlib::incoming_things& request)
{
    return ClientAddress(request.foreign_ip, Header(request, "X-Forwarded-For"), TrustedProxies());
}

} // namespace TealProxy::Access
