/*
 * Holds the universe's channels and sends them as ArtDmx datagrams to an address that may change
 * at any time. Each address becomes an immutable Destination shared by pointer: set_ip builds a
 * new one outside the lock and swaps it in, while send copies the pointer under _mutex and
 * resolves it outside. Sends are serialized by _send_mutex, which close also takes. Each send is
 * counted in the status and advances the 8-bit sequence, whether or not it failed.
 */
#include "orvane.h"

#include "host_lookup.h"
#include "udp_sender.h"

#include <arpa/inet.h>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

namespace artnet {

namespace {

// The longest name a resolver accepts, and how much of a longer one a
// message quotes: a pasted megabyte must not end up on the console.
constexpr std::size_t MAX_HOST_NAME = 253;
constexpr std::size_t QUOTED_NAME = 64;

// Keeps the first 64 characters and marks the cut, so a 300-character name becomes 67 characters.
std::string shortened(const std::string &name)
{
    return name.substr(0, QUOTED_NAME) + "...";
}

} // namespace

// Everything a send needs to know about the address, worked out once when
// it is set: a fixed address, a standing error, or a host name's look-ups.
struct Orvane::Destination
{
    std::shared_ptr<const std::string> name;
    // Holds one of three routes: an address parsed once, an error every send reports, or a host
    // name's look-up.
    std::variant<in_addr, std::string, std::unique_ptr<HostLookup>> route;
    // What sends report until the first look-up has completed.
    std::string not_resolved_yet;

    // The address for this send, or why there is none.
    std::variant<in_addr, std::string> target() const
    {
        if (const auto *address = std::get_if<in_addr>(&route))
            return *address;
        if (const auto *error = std::get_if<std::string>(&route))
            return *error;
        HostLookup &lookup = *std::get<std::unique_ptr<HostLookup>>(route);
        // Read before request(), so this send uses the last completed answer and never waits on
        // the one just asked for.
        std::optional<HostLookup::Answer> answer = lookup.latest();
        // One look-up per send keeps a changed address followed within two
        // sends, while a slow one never holds this send up.
        lookup.request();
        if (!answer)
            return not_resolved_yet;
        if (const auto *address = std::get_if<in_addr>(&*answer))
            return *address;
        return std::move(std::get<std::string>(*answer));
    }

    // Does nothing for a fixed address or a standing error; only a host name can give a different
    // answer.
    void refresh() const
    {
        if (const auto *lookup = std::get_if<std::unique_ptr<HostLookup>>(&route))
            (*lookup)->request();
    }

    std::string shown_name() const
    {
        return name->size() > MAX_HOST_NAME ? shortened(*name) : *name;
    }
};

Orvane::Orvane(std::string ip, int port, LineLog &log)
    : Orvane(
        std::move(ip), port, std::make_unique<UdpSender>(), std::make_unique<SystemResolver>(), log)
{ }

Orvane::Orvane(std::string ip, int port, std::unique_ptr<DatagramSender> sender,
    std::unique_ptr<NameResolver> resolver, LineLog &log)
    : _port(port), _log(log), _resolver(std::move(resolver)), _sender(std::move(sender))
{
    assert(_sender && _resolver);
    _destination = _make_destination(std::move(ip));
    _status.name = _destination->shown_name();
}

Orvane::~Orvane() = default;

std::shared_ptr<const Orvane::Destination> Orvane::_make_destination(std::string ip) const
{
    auto destination = std::make_shared<Destination>();
    destination->name = std::make_shared<const std::string>(std::move(ip));
    const std::string &name = *destination->name;
    in_addr address {};
    if (name.size() > MAX_HOST_NAME) {
        destination->route = shortened(name) + ": name too long";
    } else if (::inet_pton(AF_INET, name.c_str(), &address) == 1) {
        // A dotted address needs no resolver.
        destination->route = address;
    } else {
        destination->not_resolved_yet = name + ": name not resolved yet";
        destination->route = std::make_unique<HostLookup>(destination->name, _resolver);
    }
    return destination;
}

void Orvane::set_channel(int channel, std::uint8_t value)
{
    _universe.set_channel(channel, value);
}

void Orvane::zero_all_channels()
{
    _universe.zero_all_channels();
}

std::array<std::uint8_t, UNIVERSE_SIZE> Orvane::dmx_data() const
{
    return _universe.snapshot();
}

std::vector<std::uint8_t> Orvane::build_packet(int universe) const
{
    const auto packet =
        artnet::build_packet(_universe.snapshot(), static_cast<std::uint8_t>(sequence()), universe);
    return { packet.begin(), packet.end() };
}

void Orvane::set_ip(std::string ip)
{
    std::shared_ptr<const Destination> current;
    {
        const std::lock_guard lock(_mutex);
        current = _destination;
    }
    // Setting the same name again only asks for a fresh look-up; the existing lookup and its
    // latest answer are kept.
    if (*current->name == ip) {
        current->refresh();
        return;
    }
    // Built before the lock is taken, because building it may start a look-up thread.
    std::shared_ptr<const Destination> replaced = _make_destination(std::move(ip));
    std::string shown = replaced->shown_name();
    {
        const std::lock_guard lock(_mutex);
        std::swap(_destination, replaced);
        _status.name = std::move(shown);
    }
    // The old destination goes here, outside the lock: its worker is let go.
}

std::string Orvane::ip() const
{
    std::shared_ptr<const Destination> current;
    {
        const std::lock_guard lock(_mutex);
        current = _destination;
    }
    return *current->name;
}

int Orvane::sequence() const
{
    const std::lock_guard lock(_mutex);
    return _sequence;
}

void Orvane::send(int universe)
{
    std::optional<std::string> failure;
    {
        // Held for the whole send, so sends stay in order and close cannot shut the sender
        // mid-send. _mutex is taken only briefly inside, so status reads and address changes do
        // not wait on the network.
        const std::lock_guard sending(_send_mutex);
        std::shared_ptr<const Destination> destination;
        int sequence = 0;
        {
            const std::lock_guard lock(_mutex);
            destination = _destination;
            sequence = _sequence;
        }
        const auto packet = artnet::build_packet(
            _universe.snapshot(), static_cast<std::uint8_t>(sequence), universe);

        std::variant<in_addr, std::string> target;
        // Once closed, no address matters and no look-up is wanted.
        if (_closed)
            target = std::system_error(EBADF, std::generic_category(), "socket is closed").what();
        else
            target = destination->target();
        std::string address_text;
        if (const auto *address = std::get_if<in_addr>(&target)) {
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<std::uint16_t>(_port));
            to.sin_addr = *address;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, address, text, sizeof text);
            address_text = text;
            try {
                _sender->send_to(to, packet);
            } catch (const std::exception &e) {
                failure = e.what();
            }
        } else {
            // A standing error, the not-yet-resolved text or the look-up's error becomes this
            // send's failure, with an empty status address.
            failure = std::move(std::get<std::string>(target));
        }

        const std::lock_guard lock(_mutex);
        // A failed send still uses up its number, so a receiver sees the gap.
        _sequence = (sequence + 1) % 256;
        _status.address = std::move(address_text);
        if (failure) {
            ++_status.failed_sends;
            _status.last_error = *failure;
            _status.last_error_at = std::chrono::steady_clock::now();
        } else {
            ++_status.packets_sent;
        }
    }
    // Logged after both locks are released, so a slow log stream delays neither another send nor a
    // status read.
    if (failure)
        _log.write_line("Send error: " + *failure);
}

void Orvane::start_sending()
{
    const std::lock_guard lock(_mutex);
    _running = true;
    _status.state = OutputState::streaming;
}

void Orvane::stop_sending()
{
    const std::lock_guard lock(_mutex);
    _running = false;
    _status.state = OutputState::stopped;
}

bool Orvane::is_sending() const
{
    const std::lock_guard lock(_mutex);
    return _running;
}

void Orvane::close()
{
    // Stopping first turns is_sending() false before close waits for any send in flight.
    stop_sending();
    const std::lock_guard sending(_send_mutex);
    _sender->close();
    // Set under _send_mutex, so every later send reports a closed socket without touching the
    // sender or asking for a look-up.
    _closed = true;
}

OutputStatus Orvane::status() const
{
    const std::lock_guard lock(_mutex);
    OutputStatus copy = _status;
    // The sequence is kept apart from _status and copied in here, so the snapshot shows the number
    // the next send will use.
    copy.sequence = _sequence;
    return copy;
}

} // namespace artnet
