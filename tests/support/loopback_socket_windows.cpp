/*
 * Puts the same loopback socket calls on Winsock. Winsock is started lazily the first time a
 * socket is made, and the outcome is cached, so if start-up fails, every later socket attempt
 * returns -1. SOCKET handles are narrowed to int, with INVALID_SOCKET mapped to -1 to keep the
 * header's convention. Send and receive hand Winsock's own results straight back, and SOCKET_ERROR
 * is -1 just as on POSIX.
 */
#include "tests/support/loopback_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

// Winsock is started once, before the first socket of the process.
bool WinsockStarted() {
  // The lambda runs exactly once, guarded by C++'s thread-safe initialisation of local statics,
  // and its result is never retried.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}

// Every socket is made here, so Winsock is always started before the first socket of the process.
int NewSocket() {
  if (!WinsockStarted()) return -1;
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

int BoundSocket(int* port) {
  const int fd = NewSocket();
  if (fd < 0) return -1;
  sockaddr_in address = Loopback(0);
  // Winsock's getsockname takes its length as an int rather than a socklen_t.
  int length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

int ListenOnLoopback(int* port) {
  const int fd = BoundSocket(port);
  if (fd >= 0 && ::listen(fd, 64) != 0) {
    ::closesocket(fd);
    return -1;
  }
  return fd;
}

int ConnectToLoopback(int port) {
  const int fd = NewSocket();
  if (fd < 0) return -1;
  sockaddr_in address = Loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(fd);
    return -1;
  }
  return fd;
}

int AcceptConnection(int listening) {
  const SOCKET s = ::accept(listening, nullptr, nullptr);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

bool WaitReadable(int socket, int ms) {
  // WSAPoll returns the number of ready sockets, 0 on time-out and SOCKET_ERROR on failure, so
  // only a positive count reads as readable.
  WSAPOLLFD p{static_cast<SOCKET>(socket), POLLIN, 0};
  return ::WSAPoll(&p, 1, ms) > 0;
}

long SendSome(int socket, const char* data, std::size_t size) {
  // Winsock takes the length as an int, so the size is narrowed before the call.
  return ::send(socket, data, static_cast<int>(size), 0);
}

long ReceiveSome(int socket, char* buffer, std::size_t size) {
  return ::recv(socket, buffer, static_cast<int>(size), 0);
}

// SD_SEND ends only our direction: the peer sees end of stream while this side can still receive.
void ShutdownSending(int socket) { ::shutdown(socket, SD_SEND); }

void CloseSocket(int socket) { ::closesocket(socket); }

int FreeLoopbackPort() {
  int port = 0;
  const int fd = BoundSocket(&port);
  // Returns 0 when no socket could be bound.
  if (fd < 0) return 0;
  ::closesocket(fd);
  return port;
}
