#pragma once
// The few socket calls of the page server's connection gate, the same on POSIX and Winsock. A
// socket is held as an integer (a file descriptor, or a Winsock handle, which is a small number).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::shell::net {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// Starts the system's sockets (Winsock) once; nothing on POSIX.
void startSockets();

// A non-blocking socket listening on 127.0.0.1:port (0: any free port), bound exclusively: no
// other socket may share the port (POSIX: no SO_REUSEPORT; Windows: SO_EXCLUSIVEADDRUSE).
// kNoSocket when the port cannot be had.
Socket listenLoopback(int port, int backlog);
int localPort(Socket s);

// The next waiting connection, made non-blocking with TCP_NODELAY set; kNoSocket when none waits.
Socket acceptConnection(Socket listener);
// Whether TCP_NODELAY is set on `s` (for the tests' peers as well).
bool noDelay(Socket s);

// > 0: bytes read; 0: the peer has ended; kWouldBlock: nothing now; kFailed: the connection broke.
inline constexpr long kWouldBlock = -1;
inline constexpr long kFailed = -2;
long receiveSome(Socket s, char* buffer, std::size_t size);
// >= 0: bytes sent; kWouldBlock or kFailed as above. Never raises SIGPIPE.
long sendSome(Socket s, const char* data, std::size_t size);
// Ends the sending side (the peer reads the end), keeping the socket open for reading.
void endSending(Socket s);
void closeSocket(Socket s);

struct Watch {
  Socket socket = kNoSocket;
  bool read = false, write = false;
  bool readable = false, writable = false;  // set by waitFor (a closed or broken peer is readable)
};
// Waits up to `timeoutMs` (-1: without end) until one of the watched sockets is ready.
void waitFor(std::vector<Watch>& watches, int timeoutMs);

// The address of the peer or of the local end, as numbers ("127.0.0.1", port).
void peerAddress(Socket s, std::string& ip, int& port);
void localAddress(Socket s, std::string& ip, int& port);

// A socket that wakes a waitFor() from another thread: a UDP socket connected to itself.
Socket wakeSocket();
void wake(Socket s);
void drainWakes(Socket s);

}  // namespace kestrune::shell::net
