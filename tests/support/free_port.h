#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

// A port nobody holds right now, found by binding to port 0 and letting it
// go again; `type` is SOCK_DGRAM or SOCK_STREAM.
inline int free_port(int type)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
    ::close(fd);
    return ntohs(local.sin_port);
}

inline int free_udp_port()
{
    return free_port(SOCK_DGRAM);
}

inline int free_tcp_port()
{
    return free_port(SOCK_STREAM);
}

} // namespace test_support
