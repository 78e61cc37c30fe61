#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

namespace test_support {

// Far beyond anything the fakes need: it only turns a hang into a failure.
constexpr std::chrono::seconds HANG_LIMIT { 20 };

// Waits on `changed` until `done()`; throws when the other side never gets
// there, so a broken engine fails its test instead of stalling the run.
template <typename Done>
void wait_until(std::condition_variable &changed, std::unique_lock<std::mutex> &lock, Done done,
    const std::string &what)
{
    if (!changed.wait_for(lock, HANG_LIMIT, done))
        throw std::runtime_error("gave up waiting for " + what);
}

} // namespace test_support
