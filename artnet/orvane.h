#pragma once

#include "artdmx.h"
#include "datagram_sender.h"
#include "line_log.h"
#include "name_resolver.h"
#include "universe.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace artnet {

enum class OutputState { waiting, streaming, stopped };

// What a status line shows about the stream; a copy taken under one lock.
struct OutputStatus
{
    // The address as set; a name too long to be a host name is cut short.
    std::string name;
    // The dotted IPv4 address the last send went to; empty if it had none.
    std::string address;
    std::uint64_t packets_sent = 0;
    std::uint64_t failed_sends = 0;
    // The text that followed the last "Send error:".
    std::string last_error;
    std::chrono::steady_clock::time_point last_error_at {};
    int sequence = 0;
    OutputState state = OutputState::waiting;
};

// The one DMX universe and its ArtDmx transmitter. Every member may be
// called from any thread: the GUI thread writes channels and the address,
// the output engine sends. Nothing here waits on the network: a host name
// is looked up in the background and each send uses the latest answer.
class Orvane
{
public:
    // Opens a UdpSender and uses the system's resolver. Throws
    // std::system_error when no socket can be had.
    explicit Orvane(
        std::string ip = "127.0.0.1", int port = ARTNET_PORT, LineLog &log = stdout_log());
    Orvane(std::string ip, int port, std::unique_ptr<DatagramSender> sender,
        std::unique_ptr<NameResolver> resolver, LineLog &log);
    // Never waits for a look-up in progress.
    ~Orvane();
    Orvane(const Orvane &) = delete;
    Orvane &operator=(const Orvane &) = delete;

    // Channels are 1-based; anything outside 1..512 is ignored.
    void set_channel(int channel, std::uint8_t value);
    void zero_all_channels();
    std::array<std::uint8_t, UNIVERSE_SIZE> dmx_data() const;
    // The packet the next send would carry; changes nothing.
    std::vector<std::uint8_t> build_packet(int universe = 0) const;

    // Takes effect from the next send. A host name starts a background
    // look-up at once; this never blocks.
    void set_ip(std::string ip);
    std::string ip() const;
    int port() const { return _port; }
    int sequence() const;

    // Never reports to the caller: a failure is one "Send error:" line, and
    // the sequence number is used up either way.
    void send(int universe = 0);
    void start_sending();
    void stop_sending();
    bool is_sending() const;
    // Stops sending and closes the socket; later sends fail.
    void close();

    OutputStatus status() const;
    LineLog &log() const { return _log; }

private:
    struct Destination;
    std::shared_ptr<const Destination> _make_destination(std::string ip) const;

    const int _port;
    LineLog &_log;
    const std::shared_ptr<NameResolver> _resolver;
    Universe _universe;

    // Serializes the sender's use: sends among themselves and against close.
    std::mutex _send_mutex;
    const std::unique_ptr<DatagramSender> _sender;
    bool _closed = false;

    mutable std::mutex _mutex;
    std::shared_ptr<const Destination> _destination;
    int _sequence = 0;
    bool _running = false;
    OutputStatus _status;
};

} // namespace artnet
