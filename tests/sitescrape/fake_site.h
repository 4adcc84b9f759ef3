#pragma once
// A small stand-in for the timetable website, served on 127.0.0.1 from the fixture pages in
// tests/fixtures/site. Addresses map to files:
//   /timetable/railway/area/C      -> area-C.html
//   /timetable/railway/line/C      -> line-C.html
//   /timetable/railway/station/C   -> station-C.html   (any query)
//   /timetable/railway/train?tx=X  -> train-X.html
//   /timetable/pc/css/common/common-blessed1.css -> common-blessed1.css
// A missing file answers 404. `replace` swaps a file's content for a test; `setGate` may answer a
// request with an error status instead; every request is logged with its target and User-Agent.
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::testing {

class FakeSite {
 public:
  struct Hit {
    std::string target;                        // path and query as sent
    std::string userAgent;                     // empty when the header was not sent
    std::chrono::steady_clock::time_point at;  // when the request arrived
  };

  // On a free port, or on `port` when given.
  explicit FakeSite(int port = 0) {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    if (port) {
      server_.bind_to_port("127.0.0.1", port);
      port_ = port;
    } else {
      port_ = server_.bind_to_any_port("127.0.0.1");
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeSite() {
    server_.stop();
    thread_.join();
  }

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void replace(const std::string& file, std::string content) {
    std::lock_guard l(mutex_);
    replaced_[file] = std::move(content);
  }
  // Called with each request's target (after it is logged); a status other than 0 is answered
  // instead of the page.
  void setGate(std::function<int(const std::string& target)> gate) {
    std::lock_guard l(mutex_);
    gate_ = std::move(gate);
  }
  std::vector<Hit> hits() const {
    std::lock_guard l(mutex_);
    return hits_;
  }
  static std::string fixture(const std::string& file) {
    std::ifstream in(std::string(KESTRUNE_FIXTURES) + "/site/" + file, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  static std::string fileFor(const httplib::Request& req) {
    const std::string& p = req.path;
    auto tail = [&](const std::string& prefix) { return p.substr(prefix.size()); };
    for (auto [prefix, kind] : {std::pair{"/timetable/railway/area/", "area-"},
                                {"/timetable/railway/line/", "line-"},
                                {"/timetable/railway/station/", "station-"}})
      if (p.rfind(prefix, 0) == 0) return std::string(kind) + tail(prefix) + ".html";
    if (p == "/timetable/railway/train") return "train-" + req.get_param_value("tx") + ".html";
    if (p == "/timetable/pc/css/common/common-blessed1.css") return "common-blessed1.css";
    return {};
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    std::string file = fileFor(req);
    std::string body;
    {
      std::lock_guard l(mutex_);
      hits_.push_back({req.target, req.get_header_value("User-Agent"), std::chrono::steady_clock::now()});
      if (gate_)
        if (int status = gate_(req.target)) {
          res.status = status;
          res.set_content("<html><body>refused</body></html>", "text/html");
          return;
        }
      if (auto it = replaced_.find(file); it != replaced_.end()) body = it->second;
    }
    if (body.empty() && !file.empty()) body = fixture(file);
    if (body.empty()) {
      res.status = 404;
      res.set_content("<html><body>not found</body></html>", "text/html");
      return;
    }
    bool css = file.size() > 4 && file.substr(file.size() - 4) == ".css";
    res.set_content(body, css ? "text/css" : "text/html");
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> replaced_;
  std::function<int(const std::string&)> gate_;
  std::vector<Hit> hits_;
};

}  // namespace kestrune::testing
