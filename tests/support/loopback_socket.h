// The few socket calls of the test servers and of the tests that speak raw
// bytes to them, all on 127.0.0.1. One file per platform:
// loopback_socket_posix.cpp, loopback_socket_windows.cpp. A socket is an
// int, -1 for none.
#pragma once

#include <cstddef>

// Listens on an ephemeral port of 127.0.0.1, which goes to *port.
int ListenOnLoopback(int* port);
// A connection to 127.0.0.1:port, -1 when refused.
int ConnectToLoopback(int port);
int AcceptConnection(int listening);
// True when the socket has data, a connection or its end within ms.
bool WaitReadable(int socket, int ms);
// As send and recv, retried when a signal interrupts them; the peer's end
// never raises a signal.
long SendSome(int socket, const char* data, std::size_t size);
long ReceiveSome(int socket, char* buffer, std::size_t size);
void ShutdownSending(int socket);
void CloseSocket(int socket);
// A port nothing listens on (one that was free a moment ago).
int FreeLoopbackPort();
