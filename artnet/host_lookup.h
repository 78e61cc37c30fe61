#pragma once

#include "name_resolver.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace artnet {

// Look-ups of one host name, run one after another on a worker thread of
// its own, so a resolver that takes seconds never holds up a send. A new
// name gets a new HostLookup: answers for an old name can never reach it.
class HostLookup
{
public:
    // The outcome of one completed look-up: the address or the error text.
    using Answer = std::variant<in_addr, std::string>;

    // Starts the worker and its first look-up.
    HostLookup(std::shared_ptr<const std::string> host, std::shared_ptr<NameResolver> resolver);
    // Never waits for a look-up in progress: the worker is let go and ends
    // on its own once the resolver returns.
    ~HostLookup();
    HostLookup(const HostLookup &) = delete;
    HostLookup &operator=(const HostLookup &) = delete;

    // Asks for one more look-up after the one in progress; requests made
    // while one is already waiting to start count once. Never blocks.
    void request();
    // The answer of the most recent completed look-up, if any.
    std::optional<Answer> latest() const;

private:
    struct Shared;
    static void _work(const std::shared_ptr<Shared> &shared);

    std::shared_ptr<Shared> _shared;
    std::thread _worker;
};

} // namespace artnet
