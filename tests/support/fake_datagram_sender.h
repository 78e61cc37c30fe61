/*
 * Records the datagrams that code under test sends through a DatagramSender and lets a test make
 * sends fail or block. Every Handle from sender() shares one State with this object through a
 * shared_ptr. All State fields change under its mutex, and the condition variable is notified on
 * each change the waits here look for. A test calls hold(), waits in wait_until_held() until a
 * send is blocked, acts, then calls release().
 */
#pragma once

#include "bounded_wait.h"
#include "datagram_sender.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace test_support {

// Records every datagram the code under test sends, and fails or holds
// sends on demand. Thread-safe. sender() hands out the DatagramSender; this
// object must outlive it.
class FakeDatagramSender
{
public:
    // One recorded send: the address as dotted text, the port in host order and the sending
    // thread's id.
    struct Datagram
    {
        std::string address;
        int port;
        std::vector<std::uint8_t> bytes;
        std::thread::id thread;
    };

    std::unique_ptr<artnet::DatagramSender> sender() { return std::make_unique<Handle>(_state); }

    // Later sends throw std::system_error with this errno; 0 lets them through.
    void fail_with(int error)
    {
        const std::lock_guard lock(_state->mutex);
        _state->error = error;
    }

    // Later sends stop before they are recorded until release().
    void hold()
    {
        const std::lock_guard lock(_state->mutex);
        _state->holding = true;
    }
    // Notifies after the lock is dropped; every held send then wakes and goes on.
    void release()
    {
        {
            const std::lock_guard lock(_state->mutex);
            _state->holding = false;
        }
        _state->changed.notify_all();
    }
    // Until a send is stopped by hold().
    void wait_until_held()
    {
        std::unique_lock lock(_state->mutex);
        wait_until(
            _state->changed, lock, [&] { return _state->held > 0; }, "a held send");
    }

    // Until `count` datagrams went out.
    void wait_for(std::size_t count)
    {
        // Counts only recorded datagrams; failed sends raise attempts but never reach sent.
        std::unique_lock lock(_state->mutex);
        wait_until(
            _state->changed, lock, [&] { return _state->sent.size() >= count; },
            std::to_string(count) + " datagrams");
    }

    // Returns a copy taken under the lock.
    std::vector<Datagram> datagrams() const
    {
        const std::lock_guard lock(_state->mutex);
        return _state->sent;
    }
    std::size_t attempts() const
    {
        const std::lock_guard lock(_state->mutex);
        return _state->attempts;
    }
    bool closed() const
    {
        const std::lock_guard lock(_state->mutex);
        return _state->closed;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Datagram> sent;
        std::size_t attempts = 0;
        // Number of sends currently blocked by holding; wait_until_held waits for it to rise above
        // zero.
        std::size_t held = 0;
        int error = 0;
        bool holding = false;
        bool closed = false;
    };

    class Handle final : public artnet::DatagramSender
    {
    public:
        explicit Handle(std::shared_ptr<State> state) : _state(std::move(state)) { }

        void send_to(
            const sockaddr_in &destination, std::span<const std::uint8_t> datagram) override
        {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &destination.sin_addr, text, sizeof text);
            std::unique_lock lock(_state->mutex);
            // Counted before hold, close and failure are checked, so attempts includes sends that
            // later throw.
            ++_state->attempts;
            if (_state->holding) {
                ++_state->held;
                _state->changed.notify_all();
                _state->changed.wait(lock, [&] { return !_state->holding; });
                --_state->held;
            }
            // Checked after the hold ends, so closing while a send is held makes it throw EBADF. A
            // closed sender throws EBADF even when an error is also set.
            if (_state->closed)
                throw std::system_error(EBADF, std::generic_category(), "socket is closed");
            if (_state->error != 0)
                throw std::system_error(_state->error, std::generic_category(), text);
            _state->sent.push_back({ text, ntohs(destination.sin_port),
                { datagram.begin(), datagram.end() }, std::this_thread::get_id() });
            _state->changed.notify_all();
        }

        // Does not wake held sends; they see closed only after release().
        void close() noexcept override
        {
            const std::lock_guard lock(_state->mutex);
            _state->closed = true;
        }

    private:
        std::shared_ptr<State> _state;
    };

    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace test_support
