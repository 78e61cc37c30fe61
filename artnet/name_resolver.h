#pragma once

#include <netinet/in.h>
#include <stdexcept>
#include <string>

namespace artnet {

// The resolver could not be asked or did not answer in time (no reachable
// DNS server, a timeout): says nothing about the name itself.
class LookupUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Turns a host name into an IPv4 address. The look-up blocks, possibly for
// many seconds, so it runs only on a background thread, and several may run
// at once.
class NameResolver
{
public:
    virtual ~NameResolver() = default;

    // Throws std::runtime_error or std::system_error whose text is
    // "<host>: <reason>"; LookupUnavailable when no answer could be had.
    virtual in_addr resolve(const std::string &host) = 0;
};

// The platform's resolver (hosts file, DNS, ...), IPv4 only.
class SystemResolver final : public NameResolver
{
public:
    in_addr resolve(const std::string &host) override;
};

} // namespace artnet
