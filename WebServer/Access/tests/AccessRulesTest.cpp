// The front end's access decisions, rule by rule, as tables of the facts each rests on.
#include "WebServer/Access/AccessRules.h"

#include "WebServer/RunModes/ProcessSettings.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <climits>
#include <dlib/server/server_http.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using TealConfig::LoadConfiguration;
using TealConfig::SetConfigString;
using TealConfig::UnloadConfiguration;

namespace {

using namespace TealProxy;
namespace fs = std::filesystem;

dlib::incoming_things Request(const std::string& peer)
{
    return dlib::incoming_things(peer, "127.0.0.1", 40000, 8080);
}

TEST(AccessRules, HostNamesTheLoopbackOrWhenListeningEverywhereThisMachine)
{
    // Own names are kept lowercase, with IPv6 addresses in brackets, the form a Host header
    // carries them in.
    const std::set<std::string> own{"build-host", "192.0.2.10", "[2001:db8::1]", "editor.example"};
    struct Case
    {
        std::optional<std::string> host;
        bool listenGlobally = false;
        bool accepted = false;
    };
    // Loopback names pass with or without a port from 1 to 65535, after blanks are trimmed and
    // case is ignored. An unbracketed IPv6 address, an empty value, an empty, too long or
    // non-digit port, or two values joined are refused. This machine's own names pass only when
    // listening everywhere; any other name is refused either way.
    const Case cases[] = {
        {std::nullopt, false, true},
        {"127.0.0.1", false, true},
        {"localhost:8080", false, true},
        {" LocalHost:65535 \t", false, true},
        {"[::1]", false, true},
        {"[::1]:8181", false, true},
        {"::1", false, false},
        {"", false, false},
        {"localhost:", false, false},
        {"localhost:123456", false, false},
        {"localhost:80a", false, false},
        {"127.0.0.1 127.0.0.1", false, false}, // two Host headers
        {"localhost.attacker.example", true, false},
        {"attacker.example:80", true, false},
        {"editor.example", false, false},
        {"EDITOR.example:8181", true, true},
        {"build-host", true, true},
        {"192.0.2.10:8181", true, true},
        {"[2001:db8::1]:8181", true, true},
        {"2001:db8::1", true, false},
    };
    for (const Case& c : cases) {
        // The message names the failing case, since the table runs as one test.
        EXPECT_EQ(Access::IsAcceptedHost(c.host, c.listenGlobally, own), c.accepted)
            << '"' << c.host.value_or("(none)") << "\" listening everywhere: " << c.listenGlobally;
    }

    // A request is judged by its Host header and this process's listener.
    dlib::incoming_things request = Request("127.0.0.1");
    // With no Host header at all, the request is accepted, as the std::nullopt row of the table
    // is.
    EXPECT_TRUE(Access::IsAcceptedHost(request));
    request.headers["Host"] = "attacker.example";
    EXPECT_FALSE(Access::IsAcceptedHost(request));
    request.headers["Host"] = "localhost:1";
    // The Host header's port need not be the listener's 8080; only the name is judged.
    EXPECT_TRUE(Access::IsAcceptedHost(request));
}

TEST(AccessRules, OwnHostNamesAreThisMachinesAndTheListedOnes)
{
    // A configuration of its own, removed with the folder whatever happens.
    struct Scratch
    {
        // The destructor body unloads the configuration before the members go, so the folder is
        // removed only after nothing loaded still points into it.
        TestSupport::ScratchFolder owned{"access-rules"};
        fs::path folder = owned.Path();
        ~Scratch() { UnloadConfiguration(); }
    } scratch;
    // The Personal option points inside the scratch folder, so loading writes nothing outside it.
    std::ofstream(scratch.folder / "configuration.txt")
        << "DLL: libtealconfig.so\nOptions: Personal=" << (scratch.folder / "personal").string() << "\n";
    // Any configuration left loaded by an earlier test is dropped before this one is loaded.
    UnloadConfiguration();
    LoadConfiguration((scratch.folder / "configuration.txt").string());
    // Mixed case, tabs and several blanks, so that splitting and lowercasing are both checked.
    ASSERT_TRUE(SetConfigString(ConfigKeys::AllowedHosts, " Editor.Example\t10.9.8.7  "));

    const std::set<std::string>& own = Access::OwnHostNames();
    EXPECT_EQ(own.count("editor.example"), 1U);
    EXPECT_EQ(own.count("10.9.8.7"), 1U);
    // The buffer is zeroed and one byte short is passed, so the name stays terminated even if
    // gethostname cuts it off.
    char name[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    std::string lower(name);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(own.count(lower), 1U) << lower;
    // The IPv4 loopback is among the own names whatever is configured.
    EXPECT_EQ(own.count("127.0.0.1"), 1U);
    for (const std::string& address : Access::LocalAddresses()) {
        // An address with a colon is IPv6 and is listed in brackets, as it appears in a Host
        // header.
        const bool six = address.find(':') != std::string::npos;
        EXPECT_EQ(own.count(six ? "[" + address + "]" : address), 1U) << address;
    }
}

TEST(AccessRules, AConsoleServesOnlyItsOwnUsersConnections)
{
    const uid_t owner = 1000;
    struct Case
    {
        bool serverMode = false;
        std::optional<uid_t> peer;
        bool accepted = false;
    };
    // A console accepts only its owner's uid; another user, uid 0 or an untraceable peer is
    // refused. A server accepts any peer, even one whose user is unknown.
    const Case cases[] = {
        {false, owner, true},         {false, 1001, false}, {false, 0, false},
        {false, std::nullopt, false}, {true, 1001, true},   {true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Access::IsAcceptedUser(c.serverMode, c.peer, owner), c.accepted)
            << "server " << c.serverMode << " peer " << (c.peer ? std::to_string(*c.peer) : "unknown");
    }

    // A peer the socket table cannot trace is refused by a console and served by a server.
    const bool previous = ProcessSettings::serverMode;
    ProcessSettings::serverMode = false;
    EXPECT_FALSE(Access::IsAcceptedConnection("10.0.0.1", 40000, "127.0.0.1", 8080));
    ProcessSettings::serverMode = true;
    EXPECT_TRUE(Access::IsAcceptedConnection("10.0.0.1", 40000, "127.0.0.1", 8080));
    ProcessSettings::serverMode = previous;
}

TEST(AccessRules, SessionsStartForLocalPeersUnlessTheServerOptionIsGiven)
{
    // The first argument is the server option and the second whether the peer is local: only a
    // console with a non-local peer is refused.
    EXPECT_TRUE(Access::MayCreateSession(false, true));
    EXPECT_FALSE(Access::MayCreateSession(false, false));
    EXPECT_TRUE(Access::MayCreateSession(true, true));
    EXPECT_TRUE(Access::MayCreateSession(true, false));
}

TEST(AccessRules, LocalityIsDecidedByThePeerAlone)
{
    // Even where a trusted proxy forwards a loopback client, the request is not local.
    dlib::incoming_things spoofed = Request("203.0.113.5");
    spoofed.headers["X-Forwarded-For"] = "127.0.0.1";
    // The trusted proxy's header does resolve to a loopback client, yet that client does not make
    // the request local.
    EXPECT_EQ(Access::ClientAddress(spoofed.foreign_ip, spoofed.headers["X-Forwarded-For"], {"203.0.113.5"}),
              "127.0.0.1");
    EXPECT_FALSE(Access::IsLocalRequest(spoofed));
    EXPECT_FALSE(Access::MayNameAbsolutePath(false, spoofed.foreign_ip));

    dlib::incoming_things local = Request("127.0.0.1");
    // A loopback peer stays local whatever its forwarded header names.
    local.headers["X-Forwarded-For"] = "203.0.113.5";
    EXPECT_TRUE(Access::IsLocalRequest(local));
}

// Only a trusted proxy's X-Forwarded-For counts, and of it only what trusted proxies wrote: the
// last address before the trusted hops, never one the client put in front.
TEST(AccessRules, TheClientAddressIsThePeerOrWhatATrustedProxyForwards)
{
    const std::set<std::string> trusted{"192.0.2.1", "192.0.2.2", "2001:db8::7"};
    struct Case
    {
        const char* peer;
        std::optional<std::string> forwardedFor;
        const char* client;
    };
    const Case cases[] = {
        {"203.0.113.9", "10.1.2.3", "203.0.113.9"}, // not a proxy: the header is ignored
        {"203.0.113.9", std::nullopt, "203.0.113.9"},
        {"192.0.2.1", std::nullopt, "192.0.2.1"},
        {"192.0.2.1", "", "192.0.2.1"},
        {"192.0.2.1", "10.1.2.3", "10.1.2.3"},
        {"192.0.2.1", " 10.1.2.3 \t", "10.1.2.3"},
        {"192.0.2.1", "10.1.2.3:8080", "10.1.2.3"},
        {"192.0.2.1", "10.9.9.9, 10.1.2.3", "10.1.2.3"},           // what the client wrote itself
        {"192.0.2.1", "10.1.2.3, 192.0.2.2", "10.1.2.3"},          // through two trusted proxies
        {"192.0.2.1", "10.1.2.3,192.0.2.2 192.0.2.1", "10.1.2.3"}, // headers joined by a blank
        {"192.0.2.1", "10.1.2.3, 198.51.100.4", "198.51.100.4"},   // an untrusted hop is the client
        {"192.0.2.1", "192.0.2.2", "192.0.2.2"},                   // trusted all the way
        {"192.0.2.1", "10.1.2.3, unknown", "192.0.2.1"},           // no address: the proxy's own
        {"192.0.2.1", "[2001:DB8::5]:443", "2001:db8::5"},
        {"192.0.2.1", "2001:db8:0::5", "2001:db8::5"},
        {"2001:db8::7", "10.1.2.3", "10.1.2.3"},
        {"::ffff:203.0.113.9", "10.1.2.3", "::ffff:203.0.113.9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Access::ClientAddress(c.peer, c.forwardedFor, trusted), c.client)
            << c.peer << " \"" << c.forwardedFor.value_or("(none)") << '"';
    }
    // Without trusted proxies every peer is its own client.
    EXPECT_EQ(Access::ClientAddress("192.0.2.1", "10.1.2.3", {}), "192.0.2.1");
}

TEST(AccessRules, AddressesHaveOneCanonicalForm)
{
    // A port and brackets are dropped, and a full IPv6 form is compressed. A three-part IPv4
    // address, an unclosed bracket, trailing text, an empty string, a zone suffix or a host name
    // gives no address.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"10.1.2.3", "10.1.2.3"}, {"10.1.2.3:80", "10.1.2.3"},    {"[::1]", "::1"},
        {"[::1]:8181", "::1"},    {"0:0:0:0:0:0:0:1", "::1"},     {"::1", "::1"},
        {"10.1.2", std::nullopt}, {"[::1", std::nullopt},         {"[::1]x", std::nullopt},
        {"", std::nullopt},       {"fe80::1%eth0", std::nullopt}, {"host.example", std::nullopt},
    };
    for (const auto& [text, canonical] : cases) {
        EXPECT_EQ(Access::CanonicalAddress(text), canonical) << text;
    }
}

TEST(AccessRules, LocalAddressesAreLoopbackAndTheHostsOwn)
{
    // The IPv6 loopback counts with or without brackets.
    for (const char* address : {"127.0.0.1", "[::1]", "::1"}) {
        EXPECT_TRUE(Access::IsLocalAddress(address)) << address;
    }
    EXPECT_FALSE(Access::IsLocalAddress("192.0.2.1"));
    EXPECT_FALSE(Access::IsLocalAddress(""));

    // Every address of this host's interfaces counts as local, and the loopback interface is
    // always among them.
    const std::vector<std::string> own = Access::LocalAddresses();
    EXPECT_NE(std::find(own.begin(), own.end(), "127.0.0.1"), own.end())
        << "the loopback interface is listed";
    for (const std::string& address : own) {
        EXPECT_TRUE(Access::IsLocalAddress(address)) << address;
    }
}

TEST(AccessRules, AbsoluteStylesheetPathsOnlyForLoopbackPeersWithFullFileAccess)
{
    struct Case
    {
        std::string peer;
        bool limitedFileAccess = false;
        bool allowed = false;
    };
    const Case cases[] = {
        {"127.0.0.1", false, true}, {"127.3.4.5", false, true},   {"::1", false, true},
        {"10.0.0.1", false, false}, {"1127.0.0.1", false, false}, {"127.0.0.1", true, false},
        {"::1", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Access::MayNameAbsolutePath(c.limitedFileAccess, c.peer), c.allowed)
            << c.peer << " limited: " << c.limitedFileAccess;
    }
}

} // namespace
