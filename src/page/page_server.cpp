/*
 * Serves the page, its operations, its uploads and its event stream to browsers on this machine.
 * The connection gate frames requests; ordinary ones go through GateStream to httplib, where
 * admit() checks each before routing, while uploads bypass httplib and are checked in
 * startUpload(). News for the page is queued per client by broadcast() and sent by the stream's
 * own worker. mutex_ guards the clients and the stream counts, and changed_ wakes whoever waits on
 * them. Register operations, uploads and queries first, then call bind() and run(), which lasts
 * until stop() or until the page has been closed for a while.
 */
#include "page/page_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "common/error.h"
#include "common/pause.h"
#include "page/page_address.h"
#include "page/page_gate.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace kestrune::shell {

// The event frames one open stream has yet to send. broadcast() appends and the stream's provider
// takes them, both under mutex_.
struct PageServer::Client {
  std::deque<std::string> frames;
};

// httplib's request handling, fed by the connection gate one whole request at a time.
class PageHttp : public httplib::Server {
 public:
  PageHttp() { serving(true); }
  // Serves the one request of `stream`; false when the connection is to close after it.
  bool serveOne(httplib::Stream& stream) {
    // The `false` lets httplib keep the connection; it sets `closed` when the request itself asks
    // for the end.
    bool closed = false;
    return process_request(stream, false, closed, nullptr) && !closed;
  }
  // Content providers (the event stream) run while this holds. The gate owns the listening socket:
  // httplib's is never opened, so its handle only marks whether the server is serving.
  void serving(bool on) { svr_sock_ = on ? 0 : INVALID_SOCKET; }
};

namespace {

// One request of the gate as httplib reads and answers it.
class GateStream final : public httplib::Stream {
 public:
  explicit GateStream(GateExchange& exchange) : exchange_(exchange) {}
  bool is_readable() const override { return exchange_.readable(); }
  bool is_writable() const override { return exchange_.writable(); }
  ssize_t read(char* ptr, size_t size) override { return exchange_.read(ptr, size); }
  ssize_t write(const char* ptr, size_t size) override {
    // The first write is the answer's head: an answer that closes the connection says so there.
    if (!headSeen_) {
      headSeen_ = true;
      const std::string_view head(ptr, size);
      closes_ = head.substr(0, head.find("\r\n\r\n")).find("\r\nConnection: close\r\n") != std::string_view::npos;
    }
    return exchange_.write(ptr, size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { exchange_.peer(ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { exchange_.local(ip, port); }
  socket_t socket() const override { return static_cast<socket_t>(exchange_.socket()); }
  bool closes() const { return closes_; }

 private:
  GateExchange& exchange_;
  bool headSeen_ = false;
  bool closes_ = false;
};

// Equal texts, compared in a time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered with OR and judged only after the last character: 'a' against 'b'
  // leaves 3, and no later match can clear it. Only a different length returns early.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The values of a request's Cookie headers.
std::vector<std::string> cookieHeaders(const httplib::Request& req) {
  std::vector<std::string> lines;
  const std::size_t count = req.get_header_value_count("Cookie");
  for (std::size_t i = 0; i < count; ++i) lines.push_back(req.get_header_value("Cookie", i));
  return lines;
}

// The value of cookie `name` in the Cookie header lines, or "".
std::string cookie(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& line : lines) {
    std::size_t at = 0;
    while (at < line.size()) {
      std::size_t end = line.find(';', at);
      if (end == std::string::npos) end = line.size();
      // In "a=1; kestrune-8080=xyz" the first pair ends at 3; the second begins at 4, loses its
      // space and gives "xyz". The name must match whole, and the first match wins.
      std::string_view pair(line.data() + at, end - at);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      const std::size_t eq = pair.find('=');
      if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
      at = end + 1;
    }
  }
  return {};
}

const char* contentType(const fs::path& file) {
  static const std::map<std::string, const char*> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".json", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The lookup is exact, so ".HTML" counts as unknown. Since answers carry nosniff, a browser will
  // not run a script or use a style sheet of an unknown type: a new kind of page file needs an
  // entry above.
  auto it = types.find(file.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// The file inside `root` (a canonical folder) that the decoded request path names, or nothing
// when the path is malformed, climbs out, resolves (through symlinks) outside the folder, or
// does not name a regular file.
std::optional<fs::path> webFile(const fs::path& root, const std::string& path) {
  if (path.size() < 2 || path[0] != '/') return std::nullopt;
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return std::nullopt;
  fs::path rel;
  std::size_t start = 1;
  // The bound includes path.size() so that a trailing slash yields one last, empty segment, which
  // is refused: for "/a/" the second round starts at 3 and finds "".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(start, end - start);
    // On Windows a colon can name a drive or an alternate stream of a file, which would lead away
    // from the folder.
    if (segment.empty() || segment == "." || segment == ".." || segment.find(':') != std::string::npos)
      return std::nullopt;
    rel /= paths::fromUtf8(segment);
    start = end + 1;
  }
  std::error_code ec;
  // Resolves symlinks and fails when the file does not exist, so the comparison below sees the
  // real place.
  fs::path resolved = fs::canonical(root / rel, ec);
  if (ec) return std::nullopt;
  // Compares whole path components: "/web2/x" is not inside "/web", though its text begins the
  // same.
  auto [rootEnd, _] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  if (rootEnd != root.end() || resolved == root) return std::nullopt;
  if (!fs::is_regular_file(resolved, ec)) return std::nullopt;
  return resolved;
}

std::string errorBody(const std::string& text, bool reported) {
  boost::json::object o;
  o["error"] = text;
  o["reported"] = reported;
  return boost::json::serialize(o);
}

constexpr const char* kNoToken =
    "このページからは操作できません。Kestrune が表示したアドレス (token 付き) を開いてください。";
constexpr std::string_view kUploadPrefix = "/upload/";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // tolower() is undefined for negative values, hence the casts. Header names do not depend on
  // case.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A header section as the gate framed it (its lines are well formed): the request target and
// the header lines.
struct RequestHead {
  std::string target;
  // Views into the text given to the constructor, which here is the gate's buffer; they must not
  // outlive the startUpload() call. The target is a copy.
  std::vector<std::pair<std::string_view, std::string_view>> headers;

  explicit RequestHead(std::string_view head) {
    std::size_t at = head.find("\r\n");
    const std::string_view line = head.substr(0, at);
    const std::size_t first = line.find(' ');
    // In "POST /upload/x?token=t HTTP/1.1" the spaces are at 4 and 22, so the target has 22 - 4 -
    // 1 = 17 characters. With fewer than two spaces it stays empty.
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second != std::string_view::npos) target = std::string(line.substr(first + 1, second - first - 1));
    while (at != std::string_view::npos) {
      const std::size_t start = at + 2;
      at = head.find("\r\n", start);
      const std::string_view h = head.substr(start, at == std::string_view::npos ? head.npos : at - start);
      const std::size_t colon = h.find(':');
      // The blank line that ends the head has no colon and is passed over here.
      if (colon == std::string_view::npos) continue;
      std::string_view value = h.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      headers.emplace_back(h.substr(0, colon), value);
    }
  }
  std::vector<std::string> values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers)
      if (equalsIgnoringCase(n, name)) out.emplace_back(v);
    return out;
  }
  // The one value of a header; "" when it is missing or given twice.
  std::string value(std::string_view name) const {
    const auto all = values(name);
    return all.size() == 1 ? all.front() : std::string();
  }
};

}  // namespace

PageServer::PageServer(Options options)
    : options_(std::move(options)),
      token_(options_.token.empty() ? newPageToken() : options_.token),
      server_(std::make_unique<PageHttp>()) {
  ConnectionGate::Limits limits;
  limits.maxHeaderBytes = options_.maxHeaderBytes;
  limits.maxBodyBytes = options_.maxBodyBytes;
  limits.maxBufferedBodyBytes = 2 * options_.maxBodyBytes;  // one largest body, and room for others
  limits.requestTime = options_.requestTime;
  limits.maxConnections = options_.maxConnections;
  limits.workers = options_.threads;
  limits.streamedPrefix = std::string(kUploadPrefix);
  gate_ = std::make_unique<ConnectionGate>(
      limits,
      [this](GateExchange& exchange) {
        GateStream stream(exchange);
        return server_->serveOne(stream) && !stream.closes();
      },
      [this](std::string_view head, std::size_t bodyBytes) { return startUpload(head, bodyBytes); });
  // httplib announces this time to the client in its Keep-Alive header; what closes an idle
  // connection is the gate's own idleTime.
  server_->set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idleTime).count());
  server_->set_payload_max_length(options_.maxBodyBytes);
  // No answer of the server may be shown inside another site's page.
  server_->set_default_headers({{"X-Frame-Options", "DENY"},
                                {"Content-Security-Policy", "frame-ancestors 'none'"},
                                {"X-Content-Type-Options", "nosniff"}});

  // Runs before a route is chosen, so a new route is covered without a check of its own. Handled
  // means that admit() has already filled in the answer.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return admit(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
  });
  server_->Post(R"(/call/([A-Za-z]+))",
                [this](const httplib::Request& req, httplib::Response& res) { answerCall(req, res); });
  server_->Get("/state", [this](const httplib::Request&, httplib::Response& res) {
    boost::json::object o = stateObject();
    res.set_header("Cache-Control", "no-store");
    res.set_content(boost::json::serialize(o), "application/json");
  });

  server_->Get("/events", [this](const httplib::Request&, httplib::Response& res) { openEventStream(res); });
  server_->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/main.html"); });

  // httplib tries routes in the order they were added. This pattern also matches "/state" and
  // "/events", so it has to stay the last GET route.
  server_->Get(R"(/.+)", [this](const httplib::Request& req, httplib::Response& res) { serveFile(req, res); });
}

bool PageServer::admit(const httplib::Request& req, httplib::Response& res) {
  // A foreign site whose name is made to resolve to this machine still sends its own name as Host,
  // and is turned away here.
  if (!allowedHost(req.get_header_value("Host"))) {
    res.status = 403;
    res.set_content("forbidden host\n", "text/plain");
    return false;
  }
  // Browsers may leave Origin out of a plain GET, so only POST is tested. A POST without the
  // header is refused too, because an empty text matches neither form.
  if (req.method == "POST" && !allowedOrigin(req.get_header_value("Origin"))) {
    res.status = 403;
    res.set_content(errorBody("forbidden origin", false), "application/json");
    return false;
  }
  const bool tokenInQuery = req.has_param("token") && sameSecret(req.get_param_value("token"), token_);
  // The page's own files are open to all; everything else (whatever its path or method) needs the token.
  const bool pageFile = (req.method == "GET" || req.method == "HEAD") && isPageFile(req.path);
  if (pageFile) {
    // The token moves from the address into a cookie, and the redirect goes to the bare path, so
    // the token no longer stands in the address the browser shows.
    if (tokenInQuery) {
      res.status = 302;
      res.set_header("Set-Cookie", cookieName() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
      res.set_header("Location", req.path == "/" ? "/main.html" : req.path);
      res.set_header("Cache-Control", "no-store");
      return false;
    }
    return true;
  }
  // The query's token was compared above, so only the cookies are left to try.
  if (!tokenInQuery && !tokenGiven("", cookieHeaders(req))) {
    res.status = 403;
    res.set_content(errorBody(kNoToken, false), "application/json; charset=utf-8");
    return false;
  }
  return true;
}

void PageServer::answerCall(const httplib::Request& req, httplib::Response& res) {
  // The name is the part of the path the route's pattern captured, letters only.
  const std::string name = req.matches[1];
  auto it = operations_.find(name);
  if (it == operations_.end()) {
    res.status = 404;
    res.set_content(errorBody("unknown operation: " + name, false), "application/json");
    return;
  }
  boost::json::array args;
  try {
    boost::json::value body = boost::json::parse(req.body);
    // Anything but a list is answered with 400 below, before the operation runs. An operation thus
    // gets an array, but must check its length and types itself.
    if (!body.is_array()) throw std::invalid_argument("the arguments must be a JSON list");
    args = std::move(body.as_array());
  } catch (const std::exception& e) {
    res.status = 400;
    res.set_content(errorBody(std::string("bad arguments: ") + e.what(), false), "application/json");
    return;
  }
  try {
    // Runs on a gate worker, so two operations, or one called twice, may run at the same time.
    // Handlers are tried in order: std::exception must stay last, or it would also catch the
    // errors derived from it.
    boost::json::value result = it->second(args);
    res.set_content(boost::json::serialize(result), "application/json; charset=utf-8");
  } catch (const ReportedError& e) {
    res.status = 500;
    res.set_content(errorBody(e.what(), true), "application/json; charset=utf-8");
  } catch (const kestrune::Error& e) {
    res.status = 500;
    res.set_content(errorBody(e.report(), false), "application/json; charset=utf-8");
  } catch (const std::exception& e) {
    res.status = 500;
    res.set_content(errorBody(e.what(), false), "application/json; charset=utf-8");
  }
}

void PageServer::openEventStream(httplib::Response& res) {
  auto client = std::make_shared<Client>();
  // Tells the browser to reconnect 500 ms after a break. options_.reconnectGrace has to be longer,
  // or a short break would pass for a closed page.
  client->frames.emplace_back("retry: 500\n\n");
  client->frames.push_back(stateFrame());
  {
    std::lock_guard l(mutex_);
    // An open stream keeps its gate worker until it ends, so maxStreams should stay below
    // options_.threads to leave workers for calls and files.
    if (clients_.size() >= static_cast<std::size_t>(options_.maxStreams)) {
      res.status = 503;
      res.set_header("Connection", "close");
      res.set_header("Retry-After", "1");
      res.set_content("too many open pages\n", "text/plain");
      return;
    }
    clients_[client.get()] = client;
  }
  // Called after the lock above is released, because streamOpened() takes mutex_ itself. A refused
  // stream returns earlier and is not counted.
  streamOpened();
  // Unregisters the stream when the response (and every copy of the provider) is gone.
  struct Guard {
    PageServer* server;
    Client* client;
    Guard(PageServer* s, Client* c) : server(s), client(c) {}
    // A copy would unregister the client and lower the stream count a second time.
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      {
        std::lock_guard l(server->mutex_);
        server->clients_.erase(client);
      }
      server->streamClosed();
    }
  };
  // Copies of the provider share this one guard, so the count falls once, when the last of them is
  // gone.
  auto guard = std::make_shared<Guard>(this, client.get());
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider("text/event-stream", [this, client, guard](size_t, httplib::DataSink& sink) {
    std::deque<std::string> frames;
    {
      std::unique_lock l(mutex_);
      // Ends on a new frame, on stop() or after a heartbeat without news. Frames are swapped out
      // under the lock and written after it, so a slow browser does not hold up broadcast().
      changed_.wait_for(l, options_.heartbeat, [&] { return !client->frames.empty() || stopping_.load(); });
      if (stopping_) return false;
      frames.swap(client->frames);
    }
    // A line that begins with a colon is a comment the browser ignores. Writing it shows whether
    // the browser is still there: a failed write ends the stream and lets the guard count it as
    // closed.
    if (frames.empty()) frames.emplace_back(": ping\n\n");
    for (const auto& f : frames)
      if (!sink.write(f.data(), f.size())) return false;
    return true;
  });
}

void PageServer::serveFile(const httplib::Request& req, httplib::Response& res) {
  // Looked up again although admit() has done so, since the file may have gone in the meantime.
  std::optional<fs::path> file = pageFile(req.path);
  if (!file) {
    res.status = 404;
    res.set_content("not found\n", "text/plain");
    return;
  }
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  // Tests the input, not `data`: an empty file sets the fail bit of `data` but leaves `in` good,
  // and is served as an empty answer.
  if (!in) {
    res.status = 404;
    res.set_content("not found\n", "text/plain");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  res.set_content(data.str(), contentType(*file));
}

// Does not wait for run(), which uses this object until its end; run() must have returned before
// the server is destroyed.
PageServer::~PageServer() { stop(); }

// A name given twice keeps the later operation. Requests read the map without a lock, so add
// operations before run(); the same holds for uploads and the two queries.
void PageServer::addOperation(const std::string& name, Operation op) { operations_[name] = std::move(op); }
void PageServer::addUpload(const std::string& name, Upload upload) { uploads_[name] = std::move(upload); }

// The port must match too: on port 8080, "localhost:8080" passes and "localhost:9090" does not.
// port_ is set by bind().
bool PageServer::allowedHost(const std::string& host) const {
  const std::string port = std::to_string(port_);
  return host == "127.0.0.1:" + port || host == "localhost:" + port;
}

bool PageServer::allowedOrigin(const std::string& origin) const {
  const std::string port = std::to_string(port_);
  return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
}

bool PageServer::tokenGiven(const std::string& queryToken, const std::vector<std::string>& cookies) const {
  // token_ cannot be empty, as the constructor makes one when the options have none. The "" that
  // stands for a missing query token or cookie therefore never matches.
  return sameSecret(queryToken, token_) || sameSecret(cookie(cookies, cookieName()), token_);
}

// Makes the checks of admit() for requests that httplib does not see; a new rule belongs in both.
// It runs on the gate's own thread, as do the receiver's take() and finish(), so an upload that is
// slow there holds up the other connections.
StreamStart PageServer::startUpload(std::string_view headText, std::size_t bodyBytes) {
  const RequestHead head(headText);
  auto refusal = [](int status, const char* reason, const std::string& text) {
    StreamStart start;
    start.refusal = {status, reason, text};
    return start;
  };
  if (!allowedHost(head.value("Host"))) return refusal(403, "Forbidden", "forbidden host");
  if (!allowedOrigin(head.value("Origin"))) return refusal(403, "Forbidden", "forbidden origin");
  const std::size_t q = head.target.find('?');
  httplib::Params query;
  if (q != std::string::npos) httplib::detail::parse_query_text(head.target.substr(q + 1), query);
  const auto token = query.find("token");
  if (!tokenGiven(token == query.end() ? "" : token->second, head.values("Cookie")))
    return refusal(403, "Forbidden", kNoToken);
  // For "/upload/photo?token=x" q is 13 and the prefix has 8 characters, so the name is the 5 of
  // "photo". Without a query the rest of the target is taken. The name is used as sent, with no
  // percent-decoding.
  const std::string name =
      head.target.substr(kUploadPrefix.size(), q == std::string::npos ? q : q - kUploadPrefix.size());
  const auto it = uploads_.find(name);
  if (it == uploads_.end()) return refusal(404, "Not Found", "unknown upload: " + name);
  return it->second(bodyBytes);
}
void PageServer::setRunningQuery(RunningQuery query) { running_ = std::move(query); }
void PageServer::setStateQuery(StateQuery query) { stateQuery_ = std::move(query); }

bool PageServer::bind(int port) {
  if (!gate_->bind(port)) return false;
  // address(), cookieName() and the Host and Origin checks are built from port_, so they hold only
  // after this.
  port_ = gate_->port();
  return true;
}

std::string PageServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/main.html?token=" + token_;
}

// Browsers do not keep cookies apart by port. With the port in the name, two servers on one
// machine do not overwrite each other's token.
std::string PageServer::cookieName() const { return "kestrune-" + std::to_string(port_); }

int PageServer::connections() const { return gate_->connections(); }

std::optional<fs::path> PageServer::pageFile(const std::string& path) const {
  std::error_code ec;
  // webFile() compares against this path, so symlinks in the folder's own path must be resolved as
  // well. Without a web folder there are no page files, and requests other than "/" need the
  // token.
  const fs::path root = fs::canonical(paths::fromUtf8(options_.webDir), ec);
  if (ec) return std::nullopt;
  return webFile(root, path);
}

bool PageServer::isPageFile(const std::string& path) const { return path == "/" || pageFile(path).has_value(); }

bool PageServer::run() {
  std::thread watcher([this] { watchClose(); });
  gate_->run();
  // The gate can return without stop() having been called, for instance when it was not bound. The
  // watcher would then keep waiting and the join below would hang.
  stop();
  watcher.join();
  std::lock_guard l(mutex_);
  return closedByPage_;
}

void PageServer::stop() {
  {
    std::lock_guard l(mutex_);
    // Set under the mutex so that a waiter cannot test it and fall asleep between the change and
    // the notification. The streams have to end before the gate can join its workers, so they are
    // told first. Calling stop() again does no harm.
    stopping_ = true;
  }
  changed_.notify_all();
  server_->serving(false);
  gate_->stop();
}

void PageServer::watchClose() {
  std::unique_lock l(mutex_);
  while (!stopping_) {
    // Waits in short steps because the end of the grace period sends no notification of its own.
    changed_.wait_for(l, std::chrono::milliseconds(100));
    if (stopping_) break;
    // With a grace of 2 s, a last stream closed at 10 s ends the server at about 12 s, unless a
    // reload has opened a new one by then. Before the first stream the server waits without limit.
    if (everConnected_ && streams_ == 0 && std::chrono::steady_clock::now() - lastClose_ >= options_.reconnectGrace) {
      closedByPage_ = true;
      stopping_ = true;
      // Released before the gate is stopped, so that streams and workers that need the mutex to
      // finish can take it.
      l.unlock();
      changed_.notify_all();
      server_->serving(false);
      gate_->stop();
      return;
    }
  }
}

bool PageServer::sleepFor(double seconds) {
  std::unique_lock l(mutex_);
  const auto duration = pauseDuration(seconds);
  // stop() cuts the pause short. The result is false once the server is stopping, so a caller
  // should give up its work then.
  if (duration.count() > 0) changed_.wait_for(l, duration, [this] { return stopping_.load(); });
  return !stopping_;
}

void PageServer::broadcast(const std::string& frame) {
  {
    std::lock_guard l(mutex_);
    // Each client gets its own copy, sent at its own pace. With no page open the frame is dropped;
    // a page that opens later starts from the state frame.
    for (auto& [_, client] : clients_) client->frames.push_back(frame);
  }
  changed_.notify_all();
}

void PageServer::call(std::string_view operation, std::string_view name, const boost::json::value& argument) {
  boost::json::object o;
  o["name"] = name;
  o["argument"] = argument;
  if (!operation.empty()) o["operation"] = operation;
  // Without an event name the browser delivers this as a plain message. Serialized JSON has no raw
  // line breaks, so the data stays on one line and the blank line ends the frame.
  broadcast("data: " + boost::json::serialize(o) + "\n\n");
}

void PageServer::retryPause(std::string_view operation, double seconds) {
  // Only tells the page about the pause; the waiting itself is done in sleepFor().
  pushEvent("pause", boost::json::object{{"seconds", seconds}, {"operation", operation}});
}

void PageServer::progress(std::string_view operation, const boost::json::object& view) {
  // Works on a copy to add the operation's name, which replaces a key of that name in the view.
  boost::json::object o = view;
  if (!operation.empty()) o["operation"] = operation;
  pushEvent("progress", o);
}

boost::json::object PageServer::stateObject() {
  boost::json::object o;
  // Without a query the server reports that nothing is running. The state query's values are added
  // afterwards and may replace this one.
  o["running"] = running_ ? running_() : false;
  if (stateQuery_)
    for (auto& [key, value] : stateQuery_()) o[key] = value;
  return o;
}

std::string PageServer::stateFrame() { return "event: state\ndata: " + boost::json::serialize(stateObject()) + "\n\n"; }

void PageServer::pushState() { broadcast(stateFrame()); }

void PageServer::pushEvent(const std::string& event, const boost::json::value& data) {
  broadcast("event: " + event + "\ndata: " + boost::json::serialize(data) + "\n\n");
}

void PageServer::streamOpened() {
  {
    std::lock_guard l(mutex_);
    ++streams_;
    everConnected_ = true;
  }
  changed_.notify_all();
}

void PageServer::streamClosed() {
  {
    std::lock_guard l(mutex_);
    --streams_;
    // Set at each close, also while other streams are open. watchClose() looks at it only when
    // none is left, and then it is the time of the last close.
    lastClose_ = std::chrono::steady_clock::now();
  }
  changed_.notify_all();
}

int PageServer::openStreams() const {
  std::lock_guard l(mutex_);
  return streams_;
}

}  // namespace kestrune::shell
