#include "host_lookup.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

namespace artnet {

// Everything the worker touches; it may outlive the HostLookup.
struct HostLookup::Shared
{
    Shared(std::shared_ptr<const std::string> host_, std::shared_ptr<NameResolver> resolver_)
        : host(std::move(host_)), resolver(std::move(resolver_))
    { }

    const std::shared_ptr<const std::string> host;
    const std::shared_ptr<NameResolver> resolver;
    std::mutex mutex;
    std::condition_variable wanted;
    bool requested = true;
    bool in_flight = false;
    bool retired = false;
    std::optional<Answer> latest;
};

namespace {

// `previous` is the answer before this look-up: a resolver that could not be
// reached says nothing new about the name, so its last address stands.
HostLookup::Answer look_up(NameResolver &resolver, const std::string &host,
    const std::optional<HostLookup::Answer> &previous)
{
    try {
        return resolver.resolve(host);
    } catch (const LookupUnavailable &e) {
        if (previous && std::holds_alternative<in_addr>(*previous))
            return *previous;
        return std::string(e.what());
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

} // namespace

HostLookup::HostLookup(
    std::shared_ptr<const std::string> host, std::shared_ptr<NameResolver> resolver)
    : _shared(std::make_shared<Shared>(std::move(host), std::move(resolver)))
{
    try {
        _worker = std::thread([shared = _shared] { _work(shared); });
    } catch (const std::system_error &e) {
        // Without a worker every send reports why, instead of going nowhere
        // in silence.
        _shared->latest = *_shared->host + ": " + e.what();
    }
}

HostLookup::~HostLookup()
{
    bool busy = false;
    {
        const std::lock_guard lock(_shared->mutex);
        _shared->retired = true;
        busy = _shared->in_flight;
    }
    _shared->wanted.notify_all();
    if (!_worker.joinable())
        return;
    // An idle worker sees `retired` before it could start another look-up,
    // so joining it is quick; a busy one may be stuck in the resolver for
    // seconds.
    if (busy)
        _worker.detach();
    else
        _worker.join();
}

void HostLookup::request()
{
    {
        const std::lock_guard lock(_shared->mutex);
        if (_shared->requested)
            return;
        _shared->requested = true;
    }
    _shared->wanted.notify_one();
}

std::optional<HostLookup::Answer> HostLookup::latest() const
{
    const std::lock_guard lock(_shared->mutex);
    return _shared->latest;
}

void HostLookup::_work(const std::shared_ptr<Shared> &shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wanted.wait(lock, [&] { return shared->retired || shared->requested; });
        if (shared->retired)
            return;
        shared->requested = false;
        shared->in_flight = true;
        const std::optional<Answer> previous = shared->latest;
        lock.unlock();
        Answer answer = look_up(*shared->resolver, *shared->host, previous);
        lock.lock();
        shared->in_flight = false;
        shared->latest = std::move(answer);
    }
}

} // namespace artnet
