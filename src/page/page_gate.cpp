/*
 * Holds the page server's connections on one thread and lends a socket to a worker only once a
 * whole request is in memory, so a slow or silent client occupies no worker. A connection goes
 * from reading to busy and back; an upload goes through streaming, where a receiver takes the body
 * in pieces. Answers the gate writes itself lead to draining and then to closing. The loop's
 * thread alone touches the connection map; workers share only the job queue and the list of
 * returned sockets, both under the mutex. bind() must succeed before run(), and stop() ends run()
 * for good.
 */
#include "page/page_gate.h"

#include "page/request_framing.h"

#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestrune::shell {

using Clock = std::chrono::steady_clock;

// Copies from the request already in memory, so it does not wait. With 10 bytes left and a size of
// 4, the calls give 4, 4, 2 and then 0, which reads as the end of the input.
long GateExchange::read(char* buffer, std::size_t size) {
  const std::size_t n = std::min(size, request_.size() - at_);
  std::memcpy(buffer, request_.data() + at_, n);
  at_ += n;
  return static_cast<long>(n);
}

long GateExchange::write(const char* data, std::size_t size) {
  std::size_t sent = 0;
  // The socket may take only part of the data; writable() then waits for room. writeTime_ limits
  // each such wait, not the whole answer, so a client that keeps taking bytes may need longer.
  while (sent < size) {
    const long n = net::sendSome(socket_, data + sent, size - sent);
    if (n == net::kFailed) return -1;
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (!writable()) return -1;
  }
  return static_cast<long>(size);
}

bool GateExchange::writable() const {
  std::vector<net::Watch> w{{socket_, false, true}};
  net::waitFor(w, static_cast<int>(writeTime_.count()));
  return w[0].writable;
}

using detail::Framing;
using detail::Refusal;

namespace {

// An answer written by the gate itself; the connection closes after it.
std::string answerBytes(const GateAnswer& a) {
  return "HTTP/1.1 " + std::to_string(a.status) + " " + a.reason +
         "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(a.body.size()) +
         "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
         "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n\r\n" +
         a.body;
}

// The body has the two fields the page also gets from errorBody() in the page server. Serializing
// escapes quotes and line breaks in the text, which may come from an exception.
std::string refusalBytes(const Refusal& r) {
  return answerBytes(
      {r.status, r.reason, boost::json::serialize(boost::json::object{{"error", r.text}, {"reported", false}})});
}

}  // namespace

struct ConnectionGate::State {
  Limits limits;
  Serve serve;
  StartStream startStream;
  net::Socket listener = net::kNoSocket;
  net::Socket waker = net::kNoSocket;
  std::atomic<bool> stopping{false};

  // While a connection is busy, a worker has its socket: the gate's thread does not read it, time
  // it out or close it until it comes back through `returned`.
  enum class Phase { reading, busy, streaming, draining };
  struct Connection {
    std::string buffer;
    std::size_t scanned = 0;  // the header section's end was not found before this offset
    Phase phase = Phase::reading;
    Clock::time_point firstByte;     // of the request being read (buffer not empty)
    Clock::time_point lastActivity;  // the last byte read or response sent
    Clock::time_point drainUntil;
    bool peerEnded = false;
    bool continued = false;                  // "100 Continue" was sent for the request being read
    std::size_t reserved = 0;                // of the body budget, for the request being read
    std::unique_ptr<BodyReceiver> receiver;  // streaming: the body's receiver
    std::size_t remaining = 0;               // streaming: the body's bytes still to come
  };
  std::map<net::Socket, Connection> connections;  // only the gate's thread touches it
  // The sum of `reserved` over the connections. examine(), answer() and closeConnection() give a
  // share back through release(); a path that forgot to would shrink the budget until the gate
  // refused every body.
  std::size_t reservedBodies = 0;
  // Follows the size of the map, so that connections() can be called from other threads without
  // touching the map.
  std::atomic<int> open{0};

  struct Job {
    net::Socket socket;
    std::string request;
    bool closeAfter;
  };
  std::mutex mutex;
  std::condition_variable jobsChanged;
  std::deque<Job> jobs;
  std::vector<std::pair<net::Socket, bool>> returned;  // (socket, keep open)
  std::vector<std::thread> workers;

  State(Limits l, Serve s, StartStream start)
      : limits(std::move(l)), serve(std::move(s)), startStream(std::move(start)) {}

  // Frames what the connection holds, dropping the blank lines before a request.
  Framing frame(Connection& c) const {
    Framing f =
        detail::frameRequest(c.buffer, c.scanned, {limits.maxHeaderBytes, limits.maxBodyBytes, limits.streamedPrefix});
    // The blank lines go first because callers use f.size as an offset from the start of the
    // buffer.
    c.buffer.erase(0, f.skip);
    c.scanned = f.scanned;
    return f;
  }

  // Zeroing the share makes a second call harmless: answer() releases, and closeConnection() does
  // so again when the drained connection goes.
  void release(Connection& c) {
    reservedBodies -= c.reserved;
    c.reserved = 0;
  }

  // Destroys the Connection, so a reference or iterator to it is dead afterwards. Callers must
  // return or move on at once.
  void closeConnection(net::Socket s) {
    net::closeSocket(s);
    if (auto it = connections.find(s); it != connections.end()) release(it->second);
    connections.erase(s);
    --open;
  }

  // Answers the refusal and lets the connection drain what the peer still sends for a moment, so
  // that the answer is read before the connection is reset.
  void refuse(net::Socket s, Connection& c, const Refusal& r) { answer(s, c, refusalBytes(r)); }

  void answer(net::Socket s, Connection& c, const std::string& bytes) {
    c.receiver.reset();  // an unfinished body is undone
    c.remaining = 0;
    std::size_t sent = 0;
    while (sent < bytes.size()) {  // an answer is small: the socket's buffer takes it at once
      const long n = net::sendSome(s, bytes.data() + sent, bytes.size() - sent);
      // The gate's thread serves all the connections, so it does not wait here for a socket that
      // takes no more.
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    net::endSending(s);
    release(c);
    c.phase = Phase::draining;
    c.buffer.clear();
    c.buffer.shrink_to_fit();
    // While draining, readFrom() drops what arrives. The connection closes when the peer ends or,
    // through expire(), when this second is over.
    c.drainUntil = Clock::now() + std::chrono::seconds(1);
  }

  // Hands what a streaming connection holds to its receiver, and answers once the body is whole.
  void stream(net::Socket s, Connection& c) {
    // Only the body's own bytes go to the receiver: with 100 remaining and 130 held, it gets 100.
    // The other 30 are dropped by answer(), since the connection closes after an upload.
    const std::size_t n = std::min(c.remaining, c.buffer.size());
    try {
      if (n > 0) {
        const std::optional<GateAnswer> refused = c.receiver->take(std::string_view(c.buffer).substr(0, n));
        if (refused) return answer(s, c, answerBytes(*refused));
        c.remaining -= n;
        c.buffer.erase(0, n);
      }
      if (c.remaining == 0) answer(s, c, answerBytes(c.receiver->finish()));
    } catch (const std::exception& e) {
      refuse(s, c, {500, "Internal Server Error", e.what()});
    }
  }

  // For a streamed request f.size covers the head alone. Body bytes that came with it stay in the
  // buffer for the stream() call at the end, which also answers at once when the body is empty.
  void startStreaming(net::Socket s, Connection& c, const Framing& f) {
    StreamStart start;
    if (startStream) {
      try {
        // The head is a view into c.buffer, so the callback must be done with it when it returns;
        // the erase below moves the bytes.
        start = startStream(std::string_view(c.buffer).substr(0, f.size), f.body);
      } catch (const std::exception& e) {
        start.refusal = {500, "Internal Server Error", e.what()};
      }
    } else {
      start.refusal = {404, "Not Found", "no uploads here"};
    }
    if (!start.receiver) return refuse(s, c, start.refusal);
    c.buffer.erase(0, f.size);
    c.scanned = 0;
    c.phase = Phase::streaming;
    c.receiver = std::move(start.receiver);
    c.remaining = f.body;
    if (f.expectsContinue) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      net::sendSome(s, kContinue.data(), kContinue.size());
    }
    stream(s, c);
  }

  // Looks at what a reading connection holds: hands a whole request to a worker, refuses a bad one.
  void examine(net::Socket s, Connection& c) {
    if (c.phase != Phase::reading || c.buffer.empty()) return;
    const Framing f = frame(c);
    if (f.kind == Framing::refused) return refuse(s, c, f.refusal);
    if (f.kind == Framing::streamed) return startStreaming(s, c, f);
    // A body is counted in full, and once, as soon as its head is known. With a budget of 100 and
    // 80 reserved, a body of 30 gets 503 because 110 is over, while one of 20 still fits.
    if (f.kind == Framing::partial && f.body > 0 && c.reserved == 0) {
      if (reservedBodies + f.body > limits.maxBufferedBodyBytes)
        return refuse(s, c, {503, "Service Unavailable", "too many bodies are being received; try again"});
      c.reserved = f.body;
      reservedBodies += f.body;
    }
    if (f.kind == Framing::partial) {
      // The client waits for leave to send its body; the worker answers only once it is here.
      if (f.expectsContinue && !c.continued) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        net::sendSome(s, kContinue.data(), kContinue.size());
        c.continued = true;
      }
      return;
    }
    c.continued = false;
    release(c);
    // Here f.size covers head and body. Bytes after it belong to the next request and stay in the
    // buffer until takeReturned() examines them.
    Job job{s, c.buffer.substr(0, f.size), c.peerEnded};
    c.buffer.erase(0, f.size);
    c.scanned = 0;
    c.phase = Phase::busy;
    {
      std::lock_guard l(mutex);
      jobs.push_back(std::move(job));
    }
    jobsChanged.notify_one();
  }

  // Makes room for one more connection: closes the one held longest without a request, else the
  // oldest half-sent one, else the oldest one draining, else the oldest upload. False when every connection is in a
  // worker.
  bool makeRoom() {
    auto rank = [](const Connection& c) {
      if (c.phase == Phase::reading && c.buffer.empty()) return 0;
      if (c.phase == Phase::reading) return 1;
      return c.phase == Phase::draining ? 2 : 3;  // an upload on its way goes last
    };
    // The lowest rank goes first, and time decides only between equals: an idle connection used a
    // second ago (rank 0) is closed before an upload that has been quiet for 20 seconds (rank 3).
    std::optional<net::Socket> victim;
    for (const auto& [s, c] : connections) {
      if (c.phase == Phase::busy) continue;
      if (!victim) {
        victim = s;
        continue;
      }
      const Connection& v = connections.at(*victim);
      if (rank(c) < rank(v) || (rank(c) == rank(v) && c.lastActivity < v.lastActivity)) victim = s;
    }
    if (!victim) return false;
    closeConnection(*victim);
    return true;
  }

  void acceptAll() {
    // At most 64 per round, so that a burst of new connections does not keep the loop from those
    // it already has. The rest wait in the listener's queue for the next round.
    for (int i = 0; i < 64; ++i) {
      const net::Socket s = net::acceptConnection(listener);
      if (s == net::kNoSocket) return;
      if (open >= limits.maxConnections && !makeRoom()) {
        const std::string bytes = refusalBytes({503, "Service Unavailable", "too many connections"});
        net::sendSome(s, bytes.data(), bytes.size());
        net::closeSocket(s);
        continue;
      }
      Connection c;
      c.lastActivity = Clock::now();
      connections.emplace(s, std::move(c));
      ++open;
    }
  }

  void readFrom(net::Socket s, Connection& c) {
    // Sixteen rounds of 16384 bytes let one connection read at most 262144 bytes per turn.
    char chunk[16384];
    // A little at a time per connection, so that one fast sender does not starve the others.
    for (int i = 0; i < 16; ++i) {
      const long n = net::receiveSome(s, chunk, sizeof chunk);
      if (n == net::kWouldBlock) break;
      if (n == net::kFailed || n == 0) {
        if (c.phase != Phase::reading || n == net::kFailed) return closeConnection(s);
        c.peerEnded = true;
        examine(s, c);
        // examine() changes the phase but does not erase the connection, so c is still valid. If
        // it is still reading, the missing rest can no longer come.
        if (c.phase == Phase::reading) closeConnection(s);
        return;
      }
      c.lastActivity = Clock::now();
      if (c.phase == Phase::draining) continue;
      // The request's time runs from its first byte. Later bytes do not extend it, so sending a
      // byte now and then does not hold a connection open.
      if (c.buffer.empty()) c.firstByte = c.lastActivity;
      c.buffer.append(chunk, static_cast<std::size_t>(n));
      if (c.phase == Phase::streaming) {
        stream(s, c);
        if (c.phase != Phase::streaming) return;
        continue;
      }
      examine(s, c);
      if (c.phase != Phase::reading) return;
    }
  }

  void takeReturned() {
    std::vector<std::pair<net::Socket, bool>> back;
    {
      std::lock_guard l(mutex);
      back.swap(returned);
    }
    for (const auto& [s, keep] : back) {
      auto it = connections.find(s);
      if (it == connections.end()) continue;
      if (!keep) {
        closeConnection(s);
        continue;
      }
      Connection& c = it->second;
      c.phase = Phase::reading;
      c.lastActivity = Clock::now();
      // A request that arrived behind the previous one gets its full time from now; the time the
      // worker took is not held against it.
      if (!c.buffer.empty()) c.firstByte = c.lastActivity;
      // Bytes already in the buffer do not make the socket readable, so without this call a
      // waiting request would lie there until the peer sent more.
      examine(s, c);
    }
  }

  // Closes what ran out of time; returns the wait until the next deadline (at most a second).
  int expire() {
    const auto now = Clock::now();
    auto next = now + std::chrono::seconds(1);
    std::vector<net::Socket> done;
    for (auto& [s, c] : connections) {
      Clock::time_point deadline;
      if (c.phase == Phase::busy) continue;
      if (c.phase == Phase::draining)
        deadline = c.drainUntil;
      else if (c.phase == Phase::streaming)
        deadline = c.lastActivity + limits.requestTime;  // a body that keeps coming may take its time
      else if (c.buffer.empty())
        deadline = c.lastActivity + limits.idleTime;
      else
        deadline = c.firstByte + limits.requestTime;
      if (deadline > now) {
        next = std::min(next, deadline);
        continue;
      }
      if (c.phase == Phase::streaming) {
        refuse(s, c,
               {408, "Request Timeout",
                "the upload sent nothing for " + std::to_string(limits.requestTime.count() / 1000) + " s"});
        next = std::min(next, c.drainUntil);
      } else if (c.phase == Phase::reading && !c.buffer.empty()) {
        refuse(s, c,
               {408, "Request Timeout",
                "the request did not arrive whole within " + std::to_string(limits.requestTime.count() / 1000) + " s"});
        next = std::min(next, c.drainUntil);
      } else {
        done.push_back(s);
      }
    }
    // Closing erases from the map, which inside the loop above would invalidate its iterator.
    for (net::Socket s : done) closeConnection(s);
    // The cast drops fractions: with 0.4 ms left it gives 0, and the loop would spin until the
    // deadline. The added 1 makes it wait past it.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1);
  }

  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock l(mutex);
        jobsChanged.wait(l, [this] { return stopping || !jobs.empty(); });
        // Stopping is tested before the queue, so jobs not yet begun are dropped; run() closes
        // their sockets.
        if (stopping) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      GateExchange exchange(job.socket, std::move(job.request), limits.writeTime);
      bool keep = false;
      try {
        keep = serve(exchange) && !job.closeAfter;
      } catch (...) {
        // After an exception nobody knows how much of the answer went out, so the connection
        // cannot carry another request.
        keep = false;
      }
      {
        std::lock_guard l(mutex);
        returned.emplace_back(job.socket, keep);
      }
      // The wake must follow the entry: sent earlier, it could be used up by the loop before there
      // was anything to take.
      net::wake(waker);
    }
  }

  void loop() {
    std::vector<net::Watch> watches;
    std::vector<net::Socket> order;
    while (!stopping) {
      const int wait = expire();
      // Slot 0 is the listener and slot 1 the waker, so order[i] belongs to watches[i + 2]. Busy
      // connections are left out of both lists.
      watches.assign({{listener, true, false}, {waker, true, false}});
      order.clear();
      for (const auto& [s, c] : connections) {
        if (c.phase == Phase::busy) continue;
        watches.push_back({s, true, false});
        order.push_back(s);
      }
      net::waitFor(watches, wait);
      if (stopping) break;
      // Wakes are drained before the list is taken. The other way round, a socket returned in
      // between would lose its wake and wait for the next timeout.
      if (watches[1].readable) net::drainWakes(waker);
      takeReturned();
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (!watches[i + 2].readable) continue;
        // takeReturned() or an earlier turn may have changed the map since the wait, so each
        // socket is looked up again.
        auto it = connections.find(order[i]);
        if (it != connections.end() && it->second.phase != Phase::busy) readFrom(order[i], it->second);
      }
      // Accepting comes last: a new connection may get the handle of one just closed, and would
      // otherwise be taken for the old one in `order`.
      if (watches[0].readable) acceptAll();
    }
  }
};

ConnectionGate::ConnectionGate(Limits limits, Serve serve, StartStream startStream)
    : state_(std::make_unique<State>(std::move(limits), std::move(serve), std::move(startStream))) {}

ConnectionGate::~ConnectionGate() {
  stop();
  if (state_->listener != net::kNoSocket) net::closeSocket(state_->listener);
  if (state_->waker != net::kNoSocket) net::closeSocket(state_->waker);
}

bool ConnectionGate::bind(int port) {
  // A gate binds once; a second call fails and leaves the first listener in place.
  if (state_->listener != net::kNoSocket) return false;
  state_->listener = net::listenLoopback(port, 128);
  if (state_->listener == net::kNoSocket) return false;
  state_->waker = net::wakeSocket();
  port_ = net::localPort(state_->listener);
  return state_->waker != net::kNoSocket && port_ > 0;
}

void ConnectionGate::run() {
  State& s = *state_;
  if (s.listener == net::kNoSocket || s.stopping) return;
  for (int i = 0; i < s.limits.workers; ++i) s.workers.emplace_back([&s] { s.work(); });
  s.loop();
  s.jobsChanged.notify_all();
  // Workers may still be writing to their sockets, so they are joined before any socket is closed.
  // run() therefore returns only after the requests under way have ended.
  for (auto& w : s.workers) w.join();
  s.workers.clear();
  for (const auto& [socket, _] : s.connections) net::closeSocket(socket);
  s.connections.clear();
  s.open = 0;
}

void ConnectionGate::stop() {
  {
    // The flag is set under the mutex so that a worker cannot test it, miss the notification and
    // then sleep for good. The wake brings the loop's thread out of its wait on the sockets.
    std::lock_guard l(state_->mutex);
    state_->stopping = true;
  }
  state_->jobsChanged.notify_all();
  if (state_->waker != net::kNoSocket) net::wake(state_->waker);
}

int ConnectionGate::connections() const { return state_->open; }

}  // namespace kestrune::shell
