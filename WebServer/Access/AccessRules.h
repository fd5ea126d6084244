// Every decision on who may use the front end, in one unit that can be reviewed alone. A decision
// rests on the connection's two ends as the kernel reports them and on the command line; never on
// a header a client writes, except Host, which rule 1 checks.
//
// The modes: a console front end (neither --server nor the service) serves the user who started
// it, on this machine; a server (--server, or the service, which is a server without --server)
// serves browsers that are each an untrusted, unauthenticated user.
//
// 1. Host, in every mode (the router, before any verb; 403). Accepted: no Host header at all
//    (HTTP/1.0 clients need not send one; browsers always do), or a Host of "name" or "name:port"
//    (port: 1 to 5 digits) whose name, in any case, is 127.0.0.1, localhost or [::1]; listening on
//    every interface (-g), also this machine's host name, its interface addresses ([...] for IPv6)
//    and the names Server/AllowedHosts lists (blank-separated), read once. So a page of another
//    site whose name resolves to this machine cannot read this server's answers as its own.
// 2. The user, in console mode (as soon as the request head is read, before its body; 403): the
//    peer's socket must belong to the user this process runs as. A peer the kernel's socket table
//    does not trace to a user (another machine, a socket already closed) is refused. A server
//    does not ask.
// 3. Session creation, without --server (403 "Access denied."): only a peer on this machine, that
//    is a peer address of 127.0.0.1, ::1 or [::1] or one of this machine's interface addresses
//    (listed at each decision; loopback only when they cannot be listed). X-Forwarded-For never
//    counts. With --server every peer may; either way the engine is told whether the peer was local.
// 4. An absolute stylesheet folder ("/zul/custom//home/u/xsl/index.htm" names
//    /home/u/xsl/index.htm, so any file of the machine): only for a loopback peer (127.0.0.0/8 or
//    ::1), and only without limited file access, which only a console front end drops.
// 5. Another site, in every mode (the router, for every verb under "/zul/"; 403): the editor's own
//    pages are served from here, so their requests are same-origin. A request whose
//    Sec-Fetch-Site is anything but "same-origin" or "none" (typed by the user), or whose Origin is
//    not this server's (http://host[:port] against the Host, the port 80 when not written; any other
//    scheme, since this server speaks plain HTTP alone, and "null" included), was sent by another
//    page and changes nothing: a page the user
//    visits cannot start, re-attach or drive a session. The start page itself stays reachable
//    from a link, but then starts no session. Requests of other programs send neither header.
// 6. The client address, in every mode: what a request's shares (ServerShares.h) are counted for
//    and its log lines name. The connection's peer; when the peer is one of the reverse proxies
//    Server/TrustedProxies lists (blank-separated addresses, none by default, read once), the
//    last address its X-Forwarded-For names before the trusted hops that end it: each proxy
//    appends the address it was reached from, so what the client wrote into the header itself
//    never counts. An entry there that is no address counts as none (the peer is taken). From any
//    other peer the header is ignored. Rules 2 to 4 never use it: they ask the peer alone.
// 7. The session cookie alone, in every mode (the session lookup, for every request that changes
//    its session: API calls, re-attachment, keep-alive polls, cancel, uploads and killSession;
//    403): a request that names its session by the cookie, without its key among its query or
//    form fields, changes state only when the browser marks it same-origin (Sec-Fetch-Site:
//    same-origin), as it marks the requests of the editor's own pages. A link opened from outside
//    the browser (Sec-Fetch-Site: none) or a request without fetch headers carries the cookie too,
//    but whoever made the link need not know the key: without it such a request changes nothing.
//    Requests that only read (a download, a PDF, the custom view) are taken with the cookie alone.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace dlib {
struct incoming_things;
}

namespace TealProxy::Access {

// Rule 1. `host`: the Host header's value, nothing when the request has none; `ownNames`: the
// lower-case names accepted besides the loopback ones when `listenGlobally`.
bool IsAcceptedHost(const std::optional<std::string>& host, bool listenGlobally,
                    const std::set<std::string>& ownNames);
// Rule 1 for a request, with this process's settings and OwnHostNames().
bool IsAcceptedHost(const dlib::incoming_things& request);
// This machine's host name and interface addresses and the names Server/AllowedHosts lists, in
// lower case; gathered at the first call.
const std::set<std::string>& OwnHostNames();

// Rule 2. `peerUser`: the user owning the peer's socket, nothing when it cannot be told.
bool IsAcceptedUser(bool serverMode, std::optional<uid_t> peerUser, uid_t owner);
// Rule 2 for a connection, given its two ends as the HTTP server reports them, with this
// process's mode and user; the socket table is read in console mode only.
bool IsAcceptedConnection(const std::string& peerIp, std::uint16_t peerPort, const std::string& localIp,
                          std::uint16_t localPort);

// Rule 3.
bool MayCreateSession(bool serverOptionGiven, bool peerIsLocal);
// This machine's IPv4 and IPv6 interface addresses in text form (IPv6 without brackets); empty
// when they cannot be listed.
std::vector<std::string> LocalAddresses();
// Whether `address` is one of this machine's (rule 3's "on this machine").
bool IsLocalAddress(const std::string& address);
// Whether the request's peer is on this machine, by the connection's peer address alone.
bool IsLocalRequest(const dlib::incoming_things& request);

// Rule 4.
bool MayNameAbsolutePath(bool limitedFileAccess, const std::string& peerIp);
// Rule 4 for a request, with this process's file access.
bool MayNameAbsolutePath(const dlib::incoming_things& request);

// Rule 5. `origin`, `fetchSite` and `host`: the headers' values, nothing when absent. True when the
// request comes from another site's page.
bool IsCrossSite(const std::optional<std::string>& origin, const std::optional<std::string>& fetchSite,
                 const std::optional<std::string>& host);
// Rule 5 for a request.
bool IsCrossSite(const dlib::incoming_things& request);

// Rule 6. `peer`: the connection's peer address; `forwardedFor`: the X-Forwarded-For header's value
// (several headers joined by blanks or commas), nothing when absent; `trustedProxies`: addresses in
// the form CanonicalAddress gives.
std::string ClientAddress(const std::string& peer, const std::optional<std::string>& forwardedFor,
                          const std::set<std::string>& trustedProxies);
// Rule 6 for a request, with TrustedProxies().
std::string ClientAddress(const dlib::incoming_things& request);
// The addresses Server/TrustedProxies lists, in the form CanonicalAddress gives; gathered at the
// first call. An entry that is no address is left out, and the log says so.
const std::set<std::string>& TrustedProxies();
// Rule 7. `fetchSite`: the Sec-Fetch-Site header's value, nothing when absent. True when the
// session cookie alone may name the session of a request that changes it.
bool MayChangeByCookieAlone(const std::optional<std::string>& fetchSite);
// Rule 7 for a request.
bool MayChangeByCookieAlone(const dlib::incoming_things& request);

// An IPv4 or IPv6 address (IPv6 also in brackets; either with a port after a colon) in the one
// text form inet_ntop gives it, without brackets or port; nothing when the text is no address.
std::optional<std::string> CanonicalAddress(std::string_view text);

} // namespace TealProxy::Access
