#pragma once
// A fake open-data service on 127.0.0.1 for the tests: answers GET <base>odpt:<Type>?... from a
// fixture (a JSON map from data type to its entities), keeping the entities whose fields equal
// every query parameter (a value with "," matches any of its parts). Checks the consumer key
// (a wrong or missing key answers 403) and records every request. Like the real service it may
// answer at most a number of objects and drop the rest without a word (setAnswerLimit).
#include <boost/json.hpp>
#include <httplib.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::testing {

inline std::string fixturePath(const std::string& name) { return std::string(KESTRUNE_FIXTURES) + "/odpt/" + name; }

// A 64-hex test key, and another one for the wrong-key cases.
inline const std::string kTestKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
inline const std::string kWrongKey = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

class FakeOdptService {
 public:
  struct Seen {
    std::string dataType;
    std::string target;                                       // path and raw query as sent
    std::vector<std::pair<std::string, std::string>> params;  // decoded, in order, key excluded
    std::string userAgent;
  };

  // Serves `fixtureFile` (the main fixture when none is named) to requests with `key`.
  explicit FakeOdptService(const std::string& fixtureFile = fixturePath("service.json"), std::string key = kTestKey)
      : key_(std::move(key)) {
    std::ifstream in(fixtureFile, std::ios::binary);
    if (!in) throw std::runtime_error("fixture not found: " + fixtureFile);
    std::stringstream buf;
    buf << in.rdbuf();
    data_ = boost::json::parse(buf.str()).as_object();

    server_.Get(R"(/api/v4/odpt:(\w+))",
                [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the fake service");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }

  ~FakeOdptService() {
    server_.stop();
    thread_.join();
  }

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v4/"; }
  int port() const { return port_; }

  size_t requestCount() const {
    std::lock_guard l(mutex_);
    return seen_.size();
  }
  std::vector<Seen> seen() const {
    std::lock_guard l(mutex_);
    return seen_;
  }
  void clear() {
    std::lock_guard l(mutex_);
    seen_.clear();
  }
  // Every answer from now on has this status (0: normal answers).
  void setStatus(int status) {
    std::lock_guard l(mutex_);
    status_ = status;
  }
  // Every answer from now on holds at most `limit` objects, the first of the filtered fixture (0:
  // no limit).
  void setAnswerLimit(size_t limit) {
    std::lock_guard l(mutex_);
    limit_ = limit;
  }
  // The body of every answer from now on (empty: the filtered fixture).
  void setBody(std::string body) {
    std::lock_guard l(mutex_);
    body_ = std::move(body);
  }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    Seen s;
    s.dataType = req.matches[1];
    s.target = req.target;
    s.userAgent = req.get_header_value("User-Agent");
    // Parameters in the order sent (httplib's map is sorted).
    std::string query =
        req.target.substr(req.target.find('?') == std::string::npos ? req.target.size() : req.target.find('?') + 1);
    std::string key;
    for (const auto& pair : split2(query, '&')) {
      if (pair.empty()) continue;
      size_t eq = pair.find('=');
      std::string k = httplib::detail::decode_url(pair.substr(0, eq), true);
      std::string v = eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true);
      if (k == "acl:consumerKey")
        key = v;
      else
        s.params.emplace_back(k, v);
    }
    int status;
    std::string body;
    size_t limit;
    {
      std::lock_guard l(mutex_);
      seen_.push_back(s);
      status = status_;
      body = body_;
      limit = limit_;
    }
    if (key != key_) {
      res.status = 403;
      res.set_content(R"({"error":"forbidden"})", "application/json");
      return;
    }
    if (status) {
      res.status = status;
      res.set_content("{}", "application/json");
      return;
    }
    if (!body.empty()) {
      res.set_content(body, "application/json");
      return;
    }
    boost::json::array out;
    if (const auto* list = data_.if_contains(s.dataType)) {
      for (const auto& e : list->as_array()) {
        bool keep = true;
        for (const auto& [k, v] : s.params) {
          const auto* f = e.as_object().if_contains(k);
          bool any = false;
          if (f && f->is_string())
            for (const auto& part : split2(v, ',')) any = any || f->get_string() == part;
          keep = keep && any;
        }
        if (keep && (limit == 0 || out.size() < limit)) out.push_back(e);
      }
    }
    res.set_content(boost::json::serialize(out), "application/json");
  }

  static std::vector<std::string> split2(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t p; (p = s.find(sep, start)) != std::string::npos; start = p + 1)
      parts.push_back(s.substr(start, p - start));
    parts.push_back(s.substr(start));
    return parts;
  }

  std::string key_;
  boost::json::object data_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
  int status_ = 0;
  std::string body_;
  size_t limit_ = 0;
};

}  // namespace kestrune::testing
