#pragma once
// POSIX socket helpers shared by the message socket and the proxy connector:
// the one replaceable name lookup, address resolution, close-on-exec sockets,
// a connect bounded by a deadline, the TCP "connected" state and bounded sends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Looks a host name up and gives its first IPv4 address in network order.
// Everything in the program that needs a name looked up goes through the lookup
// set here (tests replace it: CI machines have no DNS).
using QelNameLookup = std::function<bool(const std::string& host, uint32_t& addressNetOrder)>;

// Replaces the lookup; an empty function restores the system one (getaddrinfo, IPv4).
void SetNameLookup(QelNameLookup lookup);

// IPv4 address of host: an empty host is INADDR_ANY, a dotted address is taken as
// it is, anything else goes to the name lookup. A host longer than QEL_MAX_HOST
// characters is refused (never cut). Sets errno to EINVAL on failure.
bool ResolveAddress(const std::string& host, uint32_t& addressNetOrder);

// A TCP socket, non-blocking and close-on-exec; -1 on failure.
int CreateTcpSocket();

// Puts fd in non-blocking, close-on-exec mode (for sockets handed over by others).
bool PrepareSocket(int fd);

using QelClock = std::chrono::steady_clock;

// Milliseconds left until deadline, at least 0.
int MillisecondsLeft(QelClock::time_point deadline);

// Starts a non-blocking connect of fd to address:port (both network order) and
// waits until the deadline for it to finish. A refused connect also makes the
// socket writable, so the socket error is checked afterwards. With stopFd >= 0 a
// readable stopFd ends the wait early (failure).
bool ConnectWithDeadline(int fd, uint32_t addressNetOrder, uint16_t portNetOrder,
                         QelClock::time_point deadline, int stopFd = -1);

// True while fd's TCP state is established: the handle is valid and the peer has
// not closed or reset the connection.
bool IsTcpEstablished(int fd);

// Sends all n bytes on a non-blocking fd with MSG_NOSIGNAL. When the socket would
// block, waits for writability up to waitMs each time (a readable stopFd ends the
// wait). Returns the count sent: n on success, less when it gave up.
size_t SendBounded(int fd, const void* data, size_t n, int waitMs, int stopFd = -1);

// Dotted text of an IPv4 address in network order (for logs and tests).
std::string AddressToText(uint32_t addressNetOrder);
