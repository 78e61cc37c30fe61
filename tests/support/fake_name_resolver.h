#pragma once

#include "bounded_wait.h"
#include "name_resolver.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

// A scripted resolver: names map to an address or an error text, and
// look-ups can be held to play a slow or stuck DNS. Thread-safe.
// resolver() hands out the NameResolver; a look-up worker may keep it after
// its owner is gone, so this object's destructor releases every held
// look-up and waits until the last one handed out is destroyed.
class FakeNameResolver
{
public:
    ~FakeNameResolver()
    {
        std::unique_lock lock(_state->mutex);
        _state->holding = false;
        _state->released = _state->started;
        _state->changed.notify_all();
        // A worker that never lets go would leave the process with a thread
        // still inside this fake: stop loudly rather than hang.
        if (!_state->changed.wait_for(lock, HANG_LIMIT, [&] { return _state->handles == 0; })) {
            std::fputs("FakeNameResolver: a look-up worker never ended\n", stderr);
            std::abort();
        }
    }

    std::unique_ptr<artnet::NameResolver> resolver() { return std::make_unique<Handle>(_state); }

    // From the next completed look-up on (a held one included).
    void answer(const std::string &host, const std::string &dotted)
    {
        const std::lock_guard lock(_state->mutex);
        _state->answers[host] = dotted;
        _state->failing[host] = false;
        _state->unavailable[host] = false;
    }
    void fail(const std::string &host, const std::string &error)
    {
        const std::lock_guard lock(_state->mutex);
        _state->answers[host] = error;
        _state->failing[host] = true;
        _state->unavailable[host] = false;
    }
    // As a DNS server that cannot be reached or does not answer in time.
    void unavailable(const std::string &host)
    {
        const std::lock_guard lock(_state->mutex);
        _state->answers[host] = "Temporary failure in name resolution";
        _state->failing[host] = true;
        _state->unavailable[host] = true;
    }

    // Look-ups started from now on wait for release().
    void hold()
    {
        const std::lock_guard lock(_state->mutex);
        _state->holding = true;
    }
    // Lets every look-up started so far finish; later ones are held again.
    void release()
    {
        {
            const std::lock_guard lock(_state->mutex);
            _state->released = _state->started;
        }
        _state->changed.notify_all();
    }

    // Until `count` look-ups have started in all.
    void wait_started(std::size_t count)
    {
        std::unique_lock lock(_state->mutex);
        wait_until(
            _state->changed, lock, [&] { return _state->started >= count; },
            std::to_string(count) + " look-ups");
    }

    std::vector<std::string> hosts() const
    {
        const std::lock_guard lock(_state->mutex);
        return _state->hosts;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::map<std::string, std::string> answers;
        std::map<std::string, bool> failing;
        std::map<std::string, bool> unavailable;
        std::vector<std::string> hosts;
        std::size_t started = 0;
        std::size_t released = 0;
        std::size_t handles = 0;
        bool holding = false;
    };

    class Handle final : public artnet::NameResolver
    {
    public:
        explicit Handle(std::shared_ptr<State> state) : _state(std::move(state))
        {
            const std::lock_guard lock(_state->mutex);
            ++_state->handles;
        }
        ~Handle() override
        {
            const std::lock_guard lock(_state->mutex);
            --_state->handles;
            _state->changed.notify_all();
        }
        Handle(const Handle &) = delete;
        Handle &operator=(const Handle &) = delete;

        in_addr resolve(const std::string &host) override
        {
            std::unique_lock lock(_state->mutex);
            const std::size_t ticket = ++_state->started;
            _state->hosts.push_back(host);
            _state->changed.notify_all();
            _state->changed.wait(
                lock, [&] { return !_state->holding || _state->released >= ticket; });
            const auto found = _state->answers.find(host);
            if (found == _state->answers.end())
                throw std::runtime_error(host + ": Name or service not known");
            if (_state->unavailable[host])
                throw artnet::LookupUnavailable(host + ": " + found->second);
            if (_state->failing[host])
                throw std::runtime_error(host + ": " + found->second);
            in_addr address {};
            ::inet_pton(AF_INET, found->second.c_str(), &address);
            return address;
        }

    private:
        std::shared_ptr<State> _state;
    };

    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace test_support
