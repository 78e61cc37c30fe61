#include "orvane.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace artnet {

Orvane::Orvane(std::string ip_, int port_, std::ostream &log)
    : ip(std::move(ip_)), port(port_), _log(log)
{ }

void Orvane::set_channel(int channel, std::uint8_t value)
{
    if (channel < 1 || channel > UNIVERSE_SIZE)
        return;
    dmx_data[static_cast<std::size_t>(channel - 1)] = value;
}

void Orvane::zero_all_channels()
{
    dmx_data.fill(0);
}

std::vector<std::uint8_t> Orvane::build_packet(int universe) const
{
    std::vector<std::uint8_t> packet;
    packet.reserve(PACKET_SIZE);
    for (char c : { 'A', 'r', 't', '-', 'N', 'e', 't', '\0' })
        packet.push_back(static_cast<std::uint8_t>(c));
    packet.push_back(0x00); // OpCode OpDmx, low byte first
    packet.push_back(0x50);
    packet.push_back(0); // ProtVerHi
    packet.push_back(14); // ProtVerLo
    packet.push_back(static_cast<std::uint8_t>(sequence & 0xFF));
    packet.push_back(0); // Physical
    packet.push_back(static_cast<std::uint8_t>(universe & 0xFF)); // SubUni
    packet.push_back(static_cast<std::uint8_t>((universe >> 8) & 0x7F)); // Net
    packet.push_back(static_cast<std::uint8_t>(UNIVERSE_SIZE >> 8)); // Length, high byte first
    packet.push_back(static_cast<std::uint8_t>(UNIVERSE_SIZE & 0xFF));
    packet.insert(packet.end(), dmx_data.begin(), dmx_data.end());
    return packet;
}

void Orvane::set_ip(std::string new_ip)
{
    ip = std::move(new_ip);
}

void Orvane::send(int universe)
{
    const std::vector<std::uint8_t> packet = build_packet(universe);
    try {
        sock.send_to(ip, port, packet);
    } catch (const std::exception &e) {
        _log << "Send error: " << e.what() << std::endl;
    }
    // A failed send still uses up its number, so a receiver sees the gap.
    sequence = (sequence + 1) % 256;
}

void Orvane::stop_sending()
{
    _running = false;
}

void Orvane::close()
{
    stop_sending();
    sock.close();
}

} // namespace artnet
