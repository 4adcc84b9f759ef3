// The page server's socket calls on POSIX systems.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/page_socket.h"

namespace kestrune::shell::net {
namespace {

int fd(Socket s) { return static_cast<int>(s); }

// The present flags are read first so that adding O_NONBLOCK keeps the others.
void setNonBlocking(int s) { ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK); }

// Port 0 lets the system pick a free port when the address is bound.
sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

void name(const sockaddr_in& addr, std::string& ip, int& port) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  ip = text;
  port = ntohs(addr.sin_port);
}

}  // namespace

// POSIX sockets need no set-up, unlike Winsock, so this has nothing to do.
void startSockets() {}

Socket listenLoopback(int port, int backlog) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return kNoSocket;
  // SO_REUSEADDR only lets the port be bound again while old connections linger in TIME_WAIT; a
  // second listener on the port is still refused. SO_REUSEPORT, which would allow one, is not set.
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in addr = loopback(port);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, backlog) != 0) {
    ::close(s);
    return kNoSocket;
  }
  // With a non-blocking listener, acceptConnection returns kNoSocket when nobody is waiting
  // instead of stopping the thread.
  setNonBlocking(s);
  return s;
}

// Tells which port the system chose after listening on port 0; -1 when the call fails.
int localPort(Socket s) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd(s), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

Socket acceptConnection(Socket listener) {
  for (;;) {
    // accept4 sets both flags in the same call, so there is no moment in which a child process
    // could inherit the connection.
    const int c = ::accept4(fd(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c >= 0) {
      // TCP_NODELAY sends small writes at once instead of holding them back to be joined.
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return c;
    }
    // ECONNABORTED means one client gave up while queued; another may be waiting behind it, so the
    // loop tries again.
    if (errno != EINTR && errno != ECONNABORTED) return kNoSocket;
  }
}

bool noDelay(Socket s) {
  int on = 0;
  socklen_t len = sizeof on;
  return ::getsockopt(fd(s), IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on != 0;
}

long receiveSome(Socket s, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::recv(fd(s), buffer, size, 0);
    // For a buffer that is not empty, 0 means the peer has finished sending.
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kFailed;
  }
}

long sendSome(Socket s, const char* data, std::size_t size) {
  for (;;) {
    // MSG_NOSIGNAL makes a connection closed by the peer an ordinary error instead of a SIGPIPE.
    // Fewer bytes than asked may be taken, and the count returned tells the caller where to go on.
    const ssize_t n = ::send(fd(s), data, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kFailed;
  }
}

// Only the sending half is closed; what the peer still sends can be received.
void endSending(Socket s) { ::shutdown(fd(s), SHUT_WR); }
void closeSocket(Socket s) { ::close(fd(s)); }

void waitFor(std::vector<Watch>& watches, int timeoutMs) {
  // Entry i of fds belongs to entry i of watches, which is how the answers find their way back.
  std::vector<pollfd> fds(watches.size());
  for (std::size_t i = 0; i < watches.size(); ++i)
    fds[i] = {fd(watches[i].socket),
              static_cast<short>((watches[i].read ? POLLIN : 0) | (watches[i].write ? POLLOUT : 0)), 0};
  const int n = ::poll(fds.data(), fds.size(), timeoutMs);
  for (std::size_t i = 0; i < watches.size(); ++i) {
    // After a timeout or a failed poll, such as one cut short by a signal, nothing counts as
    // ready.
    const int got = n > 0 ? fds[i].revents : 0;
    // poll reports POLLHUP and POLLERR unasked. They count as ready so that the next receive or
    // send meets the condition: a hang-up on a watch with only read set gives readable true and
    // writable false.
    watches[i].readable = watches[i].read && (got & (POLLIN | POLLHUP | POLLERR)) != 0;
    watches[i].writable = watches[i].write && (got & (POLLOUT | POLLHUP | POLLERR)) != 0;
  }
}

void peerAddress(Socket s, std::string& ip, int& port) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getpeername(fd(s), reinterpret_cast<sockaddr*>(&addr), &len);
  name(addr, ip, port);
}

void localAddress(Socket s, std::string& ip, int& port) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd(s), reinterpret_cast<sockaddr*>(&addr), &len);
  name(addr, ip, port);
}

// Makes a UDP socket connected to its own address: a byte sent on it arrives on it, which ends a
// waitFor that watches it for reading.
Socket wakeSocket() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return kNoSocket;
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  // The order matters: bind picks the port, getsockname writes it into addr, and connect then aims
  // the socket at it.
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(s);
    return kNoSocket;
  }
  return s;
}

void wake(Socket s) {
  const char byte = 1;
  ::send(fd(s), &byte, 1, MSG_NOSIGNAL);
}

// Empties the queue, so many wakes end in one. The loop stops only because wakeSocket made the
// socket non-blocking.
void drainWakes(Socket s) {
  char buffer[64];
  while (::recv(fd(s), buffer, sizeof buffer, 0) > 0) {
  }
}

}  // namespace kestrune::shell::net
