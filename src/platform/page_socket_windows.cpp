// The page server's socket calls on Windows (Winsock).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "platform/page_socket.h"

namespace kestrune::shell::net {
namespace {

SOCKET handle(Socket s) { return static_cast<SOCKET>(s); }
// INVALID_SOCKET becomes kNoSocket here, so callers have a single value to test for.
Socket held(SOCKET s) { return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s); }

void setNonBlocking(SOCKET s) {
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);
}

// Port 0 leaves the choice of a free port to the system, as wakeSocket does.
sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(port));
  return addr;
}

void name(const sockaddr_in& addr, std::string& ip, int& port) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  ip = text;
  port = ntohs(addr.sin_port);
}

}  // namespace

void startSockets() {
  static std::once_flag started;
  // Winsock has to be started before the first socket is made. Both functions that create sockets
  // call this, and call_once lets them do so in any order and from several threads.
  std::call_once(started, [] {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

Socket listenLoopback(int port, int backlog) {
  startSockets();
  // WSA_FLAG_NO_HANDLE_INHERIT keeps child processes from inheriting the listener, which would
  // hold the port after this process closes it.
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return kNoSocket;
  // No other socket may bind the port while this one holds it (SO_REUSEADDR would let one steal it).
  BOOL on = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  const sockaddr_in addr = loopback(port);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, backlog) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  // Makes an accept with nobody waiting return at once.
  setNonBlocking(s);
  return held(s);
}

int localPort(Socket s) {
  sockaddr_in addr{};
  int len = sizeof addr;
  // -1 stands for a failed call; otherwise this is the real port, also when 0 was asked for.
  if (::getsockname(handle(s), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

Socket acceptConnection(Socket listener) {
  // accept takes no flags, so inheritance, non-blocking mode and TCP_NODELAY are set one after
  // another below.
  const SOCKET c = ::accept(handle(listener), nullptr, nullptr);
  // An empty queue and a real failure both end up as kNoSocket.
  if (c == INVALID_SOCKET) return kNoSocket;
  ::SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
  setNonBlocking(c);
  BOOL on = TRUE;
  ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return held(c);
}

bool noDelay(Socket s) {
  // Starts at zero so that bytes the call leaves unwritten do not read as "on".
  DWORD on = 0;
  int len = sizeof on;
  return ::getsockopt(handle(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), &len) == 0 && on != 0;
}

long receiveSome(Socket s, char* buffer, std::size_t size) {
  const int n = ::recv(handle(s), buffer, static_cast<int>(size), 0);
  // 0 is a result of its own: the peer has finished sending.
  if (n >= 0) return n;
  // Winsock reports errors through WSAGetLastError, not errno.
  return ::WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kFailed;
}

long sendSome(Socket s, const char* data, std::size_t size) {
  const int n = ::send(handle(s), data, static_cast<int>(size), 0);
  // The count may be smaller than size; the caller has to send the rest.
  if (n >= 0) return n;
  return ::WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kFailed;
}

// Ends only the sending direction, so the rest of the peer's data can still be read.
void endSending(Socket s) { ::shutdown(handle(s), SD_SEND); }
// A Winsock socket is released with closesocket, not with CloseHandle.
void closeSocket(Socket s) { ::closesocket(handle(s)); }

void waitFor(std::vector<Watch>& watches, int timeoutMs) {
  // Both lists have the same order, so fds[i] answers for watches[i].
  std::vector<WSAPOLLFD> fds(watches.size());
  for (std::size_t i = 0; i < watches.size(); ++i)
    fds[i] = {handle(watches[i].socket),
              static_cast<SHORT>((watches[i].read ? POLLRDNORM : 0) | (watches[i].write ? POLLWRNORM : 0)), 0};
  const int n = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
  for (std::size_t i = 0; i < watches.size(); ++i) {
    // A timeout (0) or a failure (below 0) clears both flags of every watch.
    const int got = n > 0 ? fds[i].revents : 0;
    // A hang-up or an error counts as ready, so the caller's next call finds out. A watch that
    // asked for neither direction stays false in both.
    watches[i].readable = watches[i].read && (got & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
    watches[i].writable = watches[i].write && (got & (POLLWRNORM | POLLHUP | POLLERR)) != 0;
  }
}

void peerAddress(Socket s, std::string& ip, int& port) {
  sockaddr_in addr{};
  int len = sizeof addr;
  ::getpeername(handle(s), reinterpret_cast<sockaddr*>(&addr), &len);
  name(addr, ip, port);
}

void localAddress(Socket s, std::string& ip, int& port) {
  sockaddr_in addr{};
  int len = sizeof addr;
  ::getsockname(handle(s), reinterpret_cast<sockaddr*>(&addr), &len);
  name(addr, ip, port);
}

// The socket is connected to itself, so a byte passed to wake makes this same socket readable and
// ends a waitFor watching it.
Socket wakeSocket() {
  // This may be the first socket call of the process, so Winsock is started here too.
  startSockets();
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in addr = loopback(0);
  int len = sizeof addr;
  // bind chooses the port, getsockname reads it back into addr, and only then can connect name it
  // as the target.
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  // drainWakes relies on this: on a blocking socket its last recv would wait for another wake.
  setNonBlocking(s);
  return held(s);
}

void wake(Socket s) {
  const char byte = 1;
  ::send(handle(s), &byte, 1, 0);
}

// Takes every queued byte, so that old wakes do not end the next wait at once.
void drainWakes(Socket s) {
  char buffer[64];
  while (::recv(handle(s), buffer, sizeof buffer, 0) > 0) {
  }
}

}  // namespace kestrune::shell::net
