/*
 * Resolves a host name through getaddrinfo, asking for IPv4 datagram addresses only. Each failure
 * becomes an exception whose class tells a resolver that gave no answer apart from a name that has
 * no address.
 */
#include "name_resolver.h"

#include <cerrno>
#include <memory>
#include <netdb.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>

namespace artnet {

in_addr SystemResolver::resolve(const std::string &host)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        if (rc == EAI_SYSTEM)
            throw std::system_error(errno, std::generic_category(), host);
        // What a silent or unreachable DNS server ends in.
        if (rc == EAI_AGAIN)
            throw LookupUnavailable(host + ": " + ::gai_strerror(rc));
        throw std::runtime_error(host + ": " + ::gai_strerror(rc));
    }
    // Frees the result list on return; only the first entry's address is used.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
    return reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
}

} // namespace artnet
