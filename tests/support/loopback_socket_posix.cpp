#include "tests/support/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The address and port are stored in network byte order; port 0 makes bind choose an ephemeral
// port.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// Bound to port 0 of 127.0.0.1; the port the system chose goes to *port.
int BoundSocket(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // SO_REUSEADDR lets a port released a moment ago be bound again while old connections on it are
  // still in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  // bind to port 0 does not report the chosen port, so getsockname reads it back; if either call
  // fails the socket is closed and -1 is returned.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

int ListenOnLoopback(int* port) {
  const int fd = BoundSocket(port);
  // A -1 from BoundSocket passes through unchanged; a failing listen closes the bound socket
  // before returning -1.
  if (fd >= 0 && ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int ConnectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = Loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int AcceptConnection(int listening) { return ::accept(listening, nullptr, nullptr); }

bool WaitReadable(int socket, int ms) {
  pollfd p{socket, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

long SendSome(int socket, const char* data, std::size_t size) {
  for (;;) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long ReceiveSome(int socket, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::recv(socket, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

void ShutdownSending(int socket) { ::shutdown(socket, SHUT_WR); }

void CloseSocket(int socket) { ::close(socket); }

int FreeLoopbackPort() {
  int port = 0;
  const int fd = BoundSocket(&port);
  // Returns 0 when no socket could be bound.
  if (fd < 0) return 0;
  ::close(fd);
  return port;
}
