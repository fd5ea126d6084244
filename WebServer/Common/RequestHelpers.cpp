#include "WebServer/Common/RequestHelpers.h"

#include "WebServer/Common/TextHelpers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <dlib/server/server_http.h>
#include <ifaddrs.h>
#include <memory>
#include <netinet/in.h>

std::string RequestLanguage(const dlib::incoming_things& request)
{
    if (const auto query = request.queries.find("language"); query != request.queries.end()) {
        return query->second;
    }
    if (const auto header = request.headers.find("Accept-Language"); header != request.headers.end()) {
        return header->second;
    }
    return {};
}

std::string ClientAddress(const dlib::incoming_things& request)
{
    const auto header = request.headers.find("X-Forwarded-For");
    if (header == request.headers.end()) {
        return request.foreign_ip;
    }
    std::string address = header->second.substr(0, header->second.find(','));
    Trim(address, 3);
    if (const size_t colon = address.rfind(':'); colon != std::string::npos) {
        address.erase(colon);
    }
    return address.empty() ? request.foreign_ip : address;
}

std::vector<std::string> LocalAddresses()
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return addresses;
    }
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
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

bool IsInternetExplorer(const dlib::incoming_things& request)
{
    const auto query = request.queries.find("User-Agent");
    if (query != request.queries.end()) {
        return query->second.find("MSIE") != std::string::npos;
    }
    const auto header = request.headers.find("User-Agent");
    return header != request.headers.end() && header->second.find("MSIE") != std::string::npos;
}
