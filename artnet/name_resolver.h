#pragma once

#include <netinet/in.h>
#include <string>

namespace artnet {

// Turns a host name into an IPv4 address. The look-up blocks, possibly for
// many seconds, so it runs only on a background thread, and several may run
// at once.
class NameResolver
{
public:
    virtual ~NameResolver() = default;

    // Throws std::runtime_error or std::system_error whose text is
    // "<host>: <reason>".
    virtual in_addr resolve(const std::string &host) = 0;
};

// The platform's resolver (hosts file, DNS, ...), IPv4 only.
class SystemResolver final : public NameResolver
{
public:
    in_addr resolve(const std::string &host) override;
};

} // namespace artnet
