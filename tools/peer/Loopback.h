#pragma once
// A client's side of a loopback connection to a peer server, as the tests and the benches open them: the
// socket, and the greeting the client sends first.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "support/QelSocket.h"

// A connection to port on loopback, or -1; with receiveBuffer, a receive buffer of that size; with source,
// from that loopback address (127.0.0.2 is a second peer address on the same host).
inline int Dial(uint16_t port, int receiveBuffer = 0, const char* source = nullptr) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The client's greeting: its length word and text.
inline std::vector<uint8_t> Greeting() {
    std::vector<uint8_t> g = {static_cast<uint8_t>(kQelGreetingLength), 0, 0, 0};
    for (int i = 0; i < kQelGreetingLength; ++i)
        g.push_back(static_cast<uint8_t>(kQelGreeting[i]));
    return g;
}
