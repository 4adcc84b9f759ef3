#pragma once
// The page server: serves the page folder on 127.0.0.1, answers operation calls
// (POST /call/<name>, body = JSON list of arguments) and pushes page-function calls to every open
// page over a Server-Sent-Events stream (GET /events). It ends when the last page goes away and
// none comes back within the reconnect grace (a reload keeps it running).
//
// Safety: every request must carry Host 127.0.0.1:<port> or localhost:<port>; operation calls
// must carry the page's own Origin; files are served only from inside the page folder. Everything
// but the page's files (operations, the event stream, the state) needs the server's token: the
// cookie named after the port, or the query parameter `token`. A page file asked for with the
// token sets that cookie (HttpOnly, SameSite=Strict) and is answered by a redirect to its address
// without the token. No answer may be shown in a frame. Connections are read by a ConnectionGate
// (shell/page_gate.h), which holds the limits on requests and connections.
#include "app/page_functions.h"

#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kestrune::shell {

class ConnectionGate;
class PageHttp;
struct StreamStart;

// Thrown by an operation whose failure has already been shown on the page (through the page
// sink); the call is answered with an error status and the page does not show it twice.
struct ReportedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PageServer : public PageFunctions {
 public:
  // An operation: receives the call's arguments, returns its result (null for none). A thrown
  // exception answers the call with an error status and the exception's text.
  using Operation = std::function<boost::json::value(const boost::json::array& args)>;
  // Whether a conversion runs now; sent to each page as it connects and on every change.
  using RunningQuery = std::function<bool()>;

  struct Options {
    std::string webDir = "web";
    std::chrono::milliseconds reconnectGrace{3000};
    std::chrono::milliseconds heartbeat{1000};  // keeps streams alive and notices closed pages
    int threads = 32;  // workers: each serves one whole request, or one event stream, at a time
    // Open event streams each hold a worker thread: past this many, a new one is refused (503),
    // so that operations always find a free thread.
    int maxStreams = 8;
    // Largest request body (an operation's arguments); a longer one is refused (413) unread.
    std::size_t maxBodyBytes = std::size_t{50} * 1024 * 1024;
    std::size_t maxHeaderBytes = std::size_t{64} * 1024;
    std::chrono::milliseconds requestTime{10000};  // a request must arrive whole within it
    int maxConnections = 64;
    // The token that operations need (URL-safe characters); empty: the server makes a random one.
    std::string token;
  };

  explicit PageServer(Options options);
  ~PageServer() override;
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void addOperation(const std::string& name, Operation op);
  // An upload (POST /upload/<name>): its body is streamed to the receiver that `upload` gives for
  // the announced length (or refused there, with its status), never held in memory, and bounded
  // by the receiver rather than by maxBodyBytes. It passes the same checks of host, origin and
  // token as an operation, before any byte of the body is taken. Added before run().
  using Upload = std::function<StreamStart(std::size_t bodyBytes)>;
  void addUpload(const std::string& name, Upload upload);
  void setRunningQuery(RunningQuery query);
  // Further members of the "state" event and of GET /state (the running conversion's progress
  // and outcome, so that a page that connects late finds them).
  using StateQuery = std::function<boost::json::object()>;
  void setStateQuery(StateQuery query);

  // Binds 127.0.0.1:port (0 = any free port). Returns false when the port cannot be bound.
  bool bind(int port);
  int port() const { return port_; }
  std::string address() const;  // http://127.0.0.1:<port>/main.html?token=<token>
  const std::string& token() const { return token_; }
  std::string cookieName() const;  // kestrune-<port>: cookies are shared between the ports of a host
  int connections() const;         // open now

  // Serves until the pages have closed (true) or stop() was called (false).
  bool run();
  void stop();
  bool stopping() const { return stopping_; }

  // Waits `seconds`, returning early (false) when the server stops.
  bool sleepFor(double seconds);

  // PageFunctions: pushes {name, argument, operation (when not "")} to every open page, in call
  // order; a retry pause is the event "pause", {seconds, operation}.
  void call(std::string_view operation, std::string_view name, const boost::json::value& argument) override;
  void retryPause(std::string_view operation, double seconds) override;
  // PageFunctions: the event "progress", {stage, done, total, operation (when not "")}.
  void progress(std::string_view operation, const boost::json::object& view) override;
  // Pushes the run state (event "state", {"running": bool, ...}) to every open page.
  void pushState();
  // Pushes a named event with `data` to every open page.
  void pushEvent(const std::string& event, const boost::json::value& data);

  int openStreams() const;

 private:
  struct Client;
  void broadcast(const std::string& frame);
  void streamOpened();
  void streamClosed();
  std::string stateFrame();
  boost::json::object stateObject();
  void watchClose();
  StreamStart startUpload(std::string_view head, std::size_t bodyBytes);
  bool allowedHost(const std::string& host) const;
  bool allowedOrigin(const std::string& origin) const;
  bool tokenGiven(const std::string& queryToken, const std::vector<std::string>& cookieHeaders) const;
  // The file of the page folder that a request path names, if any.
  std::optional<std::filesystem::path> pageFile(const std::string& path) const;
  bool isPageFile(const std::string& path) const;
  // The request handlers (the constructor registers them): whether a request may go on (else it
  // was answered: a foreign host or origin, no token), an operation's call, the event stream, a
  // file of the page.
  bool admit(const httplib::Request& req, httplib::Response& res);
  void answerCall(const httplib::Request& req, httplib::Response& res);
  void openEventStream(httplib::Response& res);
  void serveFile(const httplib::Request& req, httplib::Response& res);

  Options options_;
  std::string token_;
  std::unique_ptr<PageHttp> server_;
  std::unique_ptr<ConnectionGate> gate_;
  std::map<std::string, Operation> operations_;
  std::map<std::string, Upload> uploads_;
  RunningQuery running_;
  StateQuery stateQuery_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Client*, std::shared_ptr<Client>> clients_;
  int streams_ = 0;
  bool everConnected_ = false;
  std::chrono::steady_clock::time_point lastClose_;
  std::atomic<bool> stopping_{false};
  bool closedByPage_ = false;
};

}  // namespace kestrune::shell
