#pragma once
// Loopback sockets for the tests, the same on Linux and Windows (Winsock): a socket is held as an
// int, as on Linux (Winsock's handles are small numbers too).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>

namespace testsupport {

#ifdef _WIN32
// Winsock is started once per test program, before the first socket.
inline const bool kWinsockStarted = [] {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
inline constexpr int kNoSigPipe = 0;  // Winsock raises no signal on a closed peer
#else
inline constexpr int kNoSigPipe = MSG_NOSIGNAL;
#endif

// A TCP socket (non-blocking when asked), or -1.
inline int tcpSocket(bool nonBlocking = false) {
#ifdef _WIN32
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return -1;
  if (nonBlocking) {
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
  }
  return static_cast<int>(s);
#else
  return ::socket(AF_INET, SOCK_STREAM | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
#endif
}

inline void closeSocket(int fd) {
#ifdef _WIN32
  ::closesocket(static_cast<SOCKET>(fd));
#else
  ::close(fd);
#endif
}

// Ends a connection in both directions, then closes it.
inline void endConnection(int fd) {
#ifdef _WIN32
  ::shutdown(static_cast<SOCKET>(fd), SD_BOTH);
  ::closesocket(static_cast<SOCKET>(fd));
#else
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
#endif
}

// Closes a listening socket so that a thread blocked in acceptOne() returns.
inline void stopListening(int fd) {
#ifdef _WIN32
  ::closesocket(static_cast<SOCKET>(fd));
#else
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
#endif
}

inline void reuseAddress(int fd) {
  int one = 1;
#ifdef _WIN32
  ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
#else
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
}

// Waits until `fd` can be read (or the peer closed); > 0 when it can, 0 on time-out.
inline int waitReadable(int fd, int timeoutMs) {
#ifdef _WIN32
  WSAPOLLFD p{static_cast<SOCKET>(fd), POLLIN, 0};
  return ::WSAPoll(&p, 1, timeoutMs);
#else
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs);
#endif
}

// Reads what has arrived: > 0 bytes, 0 at the end, < 0 on failure. On Linux also reads a pipe.
inline long readSome(int fd, char* buffer, std::size_t size) {
#ifdef _WIN32
  return ::recv(static_cast<SOCKET>(fd), buffer, static_cast<int>(size), 0);
#else
  return static_cast<long>(::read(fd, buffer, size));
#endif
}

inline long sendSome(int fd, const char* data, std::size_t size) {
#ifdef _WIN32
  return ::send(static_cast<SOCKET>(fd), data, static_cast<int>(size), 0);
#else
  return static_cast<long>(::send(fd, data, size, kNoSigPipe));
#endif
}

// Binds `fd` to 127.0.0.1 on a free port; returns the port, or -1.
inline int bindLoopback(int fd) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
#ifdef _WIN32
  const SOCKET s = static_cast<SOCKET>(fd);
  int len = sizeof addr;
#else
  const int s = fd;
  socklen_t len = sizeof addr;
#endif
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

inline bool listenOn(int fd, int backlog) {
#ifdef _WIN32
  return ::listen(static_cast<SOCKET>(fd), backlog) == 0;
#else
  return ::listen(fd, backlog) == 0;
#endif
}

inline int acceptOne(int fd) {
#ifdef _WIN32
  const SOCKET c = ::accept(static_cast<SOCKET>(fd), nullptr, nullptr);
  return c == INVALID_SOCKET ? -1 : static_cast<int>(c);
#else
  return ::accept(fd, nullptr, nullptr);
#endif
}

// Connects `fd` to 127.0.0.1:port; true when connected (or, non-blocking, under way).
inline bool connectLoopback(int fd, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<unsigned short>(port));
#ifdef _WIN32
  return ::connect(static_cast<SOCKET>(fd), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
#else
  return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
#endif
}

// A loopback port with nothing listening on it: bound, never listening, then closed, so that
// connections to it are refused.
inline int closedPort() {
  const int fd = tcpSocket();
  const int port = bindLoopback(fd);
  closeSocket(fd);
  return port;
}

}  // namespace testsupport
