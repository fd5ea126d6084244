// What an incoming HTTP request says about the browser: its language, its address, whether it runs
// on this machine, and its browser family.
#pragma once

#include <string>
#include <vector>

namespace dlib {
struct incoming_things;
}

// The query entry "language" when present (even empty), else the "Accept-Language" header, else "".
std::string RequestLanguage(const dlib::incoming_things& request);

// For logging: the address "X-Forwarded-For" names (its first entry, trimmed, without a port), else
// the peer address. The header is the client's own claim: never decide access by this text.
std::string ClientAddress(const dlib::incoming_things& request);

// The host's IPv4 and IPv6 interface addresses in text form.
std::vector<std::string> LocalAddresses();

// "127.0.0.1", "[::1]" and "::1", and any address of this host's interfaces. When the interfaces
// cannot be listed only the loopback addresses count.
bool IsLocalAddress(const std::string& address);

// Whether the request comes from this machine, decided by the peer address of the connection alone.
bool IsLocalRequest(const dlib::incoming_things& request);

// Whether "User-Agent" (a query entry of that name first, else the header) contains "MSIE".
bool IsInternetExplorer(const dlib::incoming_things& request);
