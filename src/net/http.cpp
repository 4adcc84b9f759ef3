#include "net/http.h"

#include "http_platform.h"
#include "net/url.h"
#include "text/unicode.h"

#include <curl/curl.h>

#include "text/unicode.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <set>

namespace kestrune::http {

namespace {

constexpr int kMaxRedirects = 30;
// The most bytes of the header sections of one answer (interim answers included): far past any
// real server's, and well short of what would strain the memory.
constexpr size_t kMaxHeaderBytes = size_t{256} * 1024;
// The most code points of a reason phrase in a message.
constexpr size_t kReasonHead = 100;

std::string reasonFor(long status) {
  switch (status) {
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// What a status means for the user, and what to do about it.
std::string statusHint(long status) {
  if (status == 404 || status == 410) return "そのアドレスのページはありません。";
  if (status == 401 || status == 403)
    return "アクセスを拒否されました。オープンデータならコンシューマーキーを確かめてください。";
  if (status == 429) return "要求が多すぎると断られました。しばらく待ってからもう一度試してください。";
  if (status >= 500) return "サーバー側の障害です。しばらくしてからもう一度試してください。";
  return "";
}

std::string statusMessage(long status, const std::string& url, const std::string& reason) {
  std::string text = url::withoutQuery(url) + " を取得できません: HTTP " + std::to_string(status);
  const std::string shown = reason.empty() ? reasonFor(status) : reason;
  if (!shown.empty()) text += " " + shown;
  if (const std::string hint = statusHint(status); !hint.empty()) text += "。" + hint;
  return text;
}

// The place a connection went to, as a message names it: scheme, host and port.
std::string placeOf(const std::string& url) {
  const std::optional<url::Parts> parts = url::parse(url);
  if (!parts) return url::withoutQuery(url);
  const bool ipv6 = parts->host.find(':') != std::string::npos;
  return parts->scheme + "://" + (ipv6 ? "[" + parts->host + "]" : parts->host) + ":" + parts->port;
}

// A connection that could not be made, in words: what failed, where, and what to do.
std::string connectionMessage(CURLcode rc, const std::string& url) {
  const std::string place = placeOf(url);
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return place +
             " のホスト名が見つかりません。設定のアドレスのつづりと、インターネットへの接続を確かめてください。";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return place + " へのプロキシーのホスト名が見つかりません。プロキシーの設定を確かめてください。";
    case CURLE_COULDNT_CONNECT:
      return place +
             " に接続できません (接続を拒否されたか、届きません)。アドレスとインターネットへの接続を確かめてください。";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return place + " と安全な接続 (TLS) を確立できません。証明書を確かめられないか、接続が途中で切られました。";
    case CURLE_OPERATION_TIMEDOUT:
      return place + " への接続が時間切れになりました。インターネットへの接続を確かめてください。";
    case CURLE_SEND_ERROR: return place + " に要求を送れませんでした。接続が途中で切られました。";
    default: return place + " に接続できません。インターネットへの接続を確かめてください。";
  }
}

// curl_easy_init sets libcurl up on its first call; from 7.84 on that set-up is safe from several
// threads at once, so no call of our own (and no flag remembering it) is needed.
static_assert(LIBCURL_VERSION_NUM >= 0x075400, "libcurl 7.84 or later: its global set-up must be thread-safe");

// State shared with the curl callbacks of one transfer.
struct Transfer {
  std::string body;
  std::string reason;        // reason phrase of the last status line
  long lastStatus = 0;       // status of the last status line seen
  bool requestSent = false;  // the current request has gone out on a connected socket
  size_t maxBodyBytes = 0;   // 0: no limit
  bool tooLarge = false;     // the body went past maxBodyBytes
  size_t headerBytes = 0;    // of every header section so far
  bool headersTooLarge = false;
  std::string contentEncoding;  // the Content-Encoding header of the last answer
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->maxBodyBytes && n > t->maxBodyBytes - t->body.size()) {
    t->tooLarge = true;
    return 0;  // curl ends the transfer with a write error
  }
  t->body.append(data, n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->headerBytes += size * count;
  if (t->headerBytes > kMaxHeaderBytes) {
    t->headersTooLarge = true;
    return 0;  // curl ends the transfer with a write error
  }
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found" (HTTP/2 carries no reason phrase).
    const size_t sp1 = line.find(' ');
    std::string_view rest = sp1 == std::string_view::npos ? std::string_view{} : line.substr(sp1 + 1);
    const size_t sp2 = rest.find(' ');
    const std::string code(rest.substr(0, sp2));
    t->lastStatus = std::strtol(code.c_str(), nullptr, 10);
    t->reason = sp2 == std::string_view::npos ? std::string() : std::string(rest.substr(sp2 + 1));
    t->contentEncoding.clear();
  } else if (line.size() > 17 && curl_strnequal(line.data(), "Content-Encoding:", 17)) {
    std::string_view value = line.substr(17);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->contentEncoding = value;
  }
  return size * count;
}

int onPrerequest(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->requestSent = true;
  return CURL_PREREQFUNC_OK;
}

int onSocket(void* user, curl_socket_t, curlsocktype) {
  // A new connection is being made: whatever request comes next has not been sent.
  static_cast<Transfer*>(user)->requestSent = false;
  return CURL_SOCKOPT_OK;
}

// "20 MB", "512 KB" or "1000 バイト".
std::string sizeText(size_t bytes) {
  constexpr size_t mb = size_t{1024} * 1024;
  if (bytes >= mb && bytes % mb == 0) return std::to_string(bytes / mb) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes) + " バイト";
}

std::string secondsText(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Texts from the server (a reason phrase, a header) and from curl, as they may be shown: without the
// query of the request's address, whole or value by value (a server may echo the request target,
// and keys travel in queries), and without the query of any address in them.
class Scrubber {
 public:
  explicit Scrubber(std::string_view address) { add(address); }
  void add(std::string_view address) {
    const size_t mark = address.find('?');
    if (mark == std::string_view::npos) return;
    std::string_view query = address.substr(mark + 1);
    query = query.substr(0, query.find('#'));
    secrets_.emplace_back(query);
    for (std::string_view rest = query; !rest.empty();) {
      const size_t amp = rest.find('&');
      std::string_view pair = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
      const size_t eq = pair.find('=');
      if (eq == std::string_view::npos) continue;
      const std::string_view value = pair.substr(eq + 1);
      if (value.size() < kShortest) continue;
      secrets_.emplace_back(value);
      int decodedLength = 0;
      if (char* decoded = curl_easy_unescape(nullptr, value.data(), static_cast<int>(value.size()), &decodedLength)) {
        if (static_cast<size_t>(decodedLength) >= kShortest) secrets_.emplace_back(decoded, decodedLength);
        curl_free(decoded);
      }
    }
    // Longest first, so that a value inside the whole query does not break the query's match.
    std::sort(secrets_.begin(), secrets_.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  }
  std::string operator()(std::string text) const {
    text = url::withoutQuery(text);
    for (const std::string& secret : secrets_) {
      for (size_t p = 0; (p = text.find(secret, p)) != std::string::npos; p += 3) text.replace(p, secret.size(), "***");
    }
    return text;
  }

 private:
  // Shorter values (a page number, a flag) are no secret and would blot out the message.
  static constexpr size_t kShortest = 6;
  std::vector<std::string> secrets_;
};

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

StatusError::StatusError(long status, const std::string& url) : StatusError(status, url, "") {}

StatusError::StatusError(long status, const std::string& url, const std::string& reason)
    : Error(ErrorKind::service, statusMessage(status, url, unicode::shortened(reason, kReasonHead, 0))),
      status_(status),
      reason_(reason) {}

UnreachableError::UnreachableError(const std::string& reason, bool retryable)
    : Error(ErrorKind::network, url::withoutQuery(reason)), reason_(url::withoutQuery(reason)), retryable_(retryable) {}

namespace {

using Headers = std::unique_ptr<curl_slist, ListDeleter>;

// The request's headers as curl sends them.
Headers headerList(const Request& request) {
  Headers headers;
  auto addHeader = [&headers](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) throw Error(ErrorKind::internal, "HTTP ヘッダーを用意できません");
    static_cast<void>(headers.release());  // curl_slist_append returned the same list, now longer
    headers.reset(next);
  };
  for (const auto& [name, value] : request.headers) {
    // "Name;" is curl's way of sending a header with an empty value.
    std::string line = name;
    line += value.empty() ? ";" : ": ";
    line += value;
    addHeader(line);
  }
  // Decoding is on (below) without curl's Accept-Encoding header: only the given headers go out.
  addHeader("Accept-Encoding:");
  return headers;
}

// An address without its scheme would be guessed at by curl; no try can make it right.
void checkScheme(const std::string& address) {
  std::string start = address.substr(0, 8);
  for (char& c : start) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (start.rfind("http://", 0) != 0 && start.rfind("https://", 0) != 0)
    throw Error(ErrorKind::input, "アドレスが http:// か https:// で始まっていません: " +
                                      unicode::shortened(url::withoutQuery(address), 80, 20) +
                                      "。設定のアドレスを確かめてください。");
}

// The time for the whole request, redirects included (none when its seconds are not positive).
class Deadline {
 public:
  explicit Deadline(double seconds) : seconds_(seconds), started_(Clock::now()) {}
  bool set() const { return seconds_ > 0; }
  double remaining() const { return seconds_ - std::chrono::duration<double>(Clock::now() - started_).count(); }
  Error error(const std::string& address) const {
    return Error(ErrorKind::network,
                 "応答が " + secondsText(seconds_) + " 秒以内に終わりませんでした: " + url::withoutQuery(address));
  }

 private:
  using Clock = std::chrono::steady_clock;
  double seconds_;
  Clock::time_point started_;
};

// One attempt's options: the address, the limits, where the answer goes.
void setOptions(CURL* h, const Request& request, const std::string& address, curl_slist* headers, Transfer& t,
                char* errorText, const Deadline& deadline) {
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // An answer compressed although no compression was asked for is decoded all the same (the
  // body bound counts the decoded bytes); an encoding curl cannot read fails the request.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  if (request.maxBodyBytes > 0)
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  if (request.timeoutSeconds > 0) {
    const double ms = std::ceil(std::fmin(request.timeoutSeconds, 1e6) * 1000.0);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ms));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, request.minBytesPerSecond));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(std::ceil(std::fmin(request.timeoutSeconds, 1e6)))));
  }
  if (deadline.set()) {
    const double left = deadline.remaining();
    if (left <= 0) throw deadline.error(address);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(std::ceil(std::fmin(left, 1e6) * 1000.0))));
  }
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onPrerequest);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, onSocket);
  curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &t);
  applyPlatformOptions(h, address, request.proxyMemo);
}

// Throws the error of an attempt that did not end in an answer; returns for one that did.
void checkTransfer(CURLcode rc, const Transfer& t, const Request& request, const std::string& url,
                   const Scrubber& scrub, const char* errorText, const Deadline& deadline) {
  const std::string reason = scrub(errorText[0] ? errorText : curl_easy_strerror(rc));
  const std::string unreachable = connectionMessage(rc, url);
  if (t.headersTooLarge)
    throw Error(ErrorKind::service, "サーバーの応答が大きすぎます (ヘッダーが上限 " + sizeText(kMaxHeaderBytes) +
                                        " を超えました): " + url::withoutQuery(url));
  if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
    throw Error(ErrorKind::service,
                "応答が大きすぎます (上限 " + sizeText(request.maxBodyBytes) + "): " + url::withoutQuery(url));

  switch (rc) {
    case CURLE_OK: return;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
      // Once the request went out, the failure is in what came back.
      if (t.requestSent)
        throw Error(ErrorKind::service, "応答が HTTP ではありません: " + url::withoutQuery(url) + " (" + reason + ")");
      throw Error(ErrorKind::input, "不正な URL です: " + url::withoutQuery(url) + " (" + reason + ")");
    case CURLE_URL_MALFORMAT:
      throw Error(ErrorKind::input, "不正な URL です: " + url::withoutQuery(url) + " (" + reason + ")");
    // A name that does not resolve stays so: it is not tried again.
    case CURLE_COULDNT_RESOLVE_HOST: throw UnreachableError(unreachable, false);
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SEND_ERROR: throw UnreachableError(unreachable);
    case CURLE_OPERATION_TIMEDOUT:
      if (!t.requestSent) throw UnreachableError(unreachable);
      // curl's clock and ours differ by a few milliseconds.
      if (deadline.set() && deadline.remaining() <= 0.5) throw deadline.error(url);
      if (request.minBytesPerSecond > 1)
        throw Error(ErrorKind::network, "応答が遅すぎます (" + secondsText(request.timeoutSeconds) + " 秒間に毎秒 " +
                                            std::to_string(request.minBytesPerSecond) +
                                            " バイト未満): " + url::withoutQuery(url) + " (" + reason + ")");
      throw Error(ErrorKind::network, reason);
    case CURLE_GOT_NOTHING:
      if (!t.requestSent) throw UnreachableError(unreachable);
      throw Error(ErrorKind::network, "応答がないまま接続が閉じられました (" + reason + ")");
    case CURLE_RECV_ERROR:
      if (!t.requestSent) throw UnreachableError(unreachable);
      throw Error(ErrorKind::network, reason);
    case CURLE_PARTIAL_FILE: throw Error(ErrorKind::network, reason);
    case CURLE_BAD_CONTENT_ENCODING:
      throw Error(ErrorKind::service,
                  "応答の符号化 (Content-Encoding: " + unicode::shownValue(scrub(t.contentEncoding)) +
                      ") を読めません: " + url::withoutQuery(url) + " (" + reason + ")");
    default:
      if (!t.requestSent) throw UnreachableError(unreachable);
      throw Error(ErrorKind::network, reason);
  }
}

// The address a redirect answer leads to, checked (no loop, not too many, http or https, the
// same origin when asked); none when the answer is not a redirect to follow.
std::optional<std::string> redirectTarget(CURL* h, const Request& request, const std::string& url, long status,
                                          int redirects, const std::set<std::string>& visited) {
  char* location = nullptr;
  if (!request.followRedirects || status < 300 || status >= 400 ||
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
    return std::nullopt;
  const std::string target = location;
  if (visited.contains(target))
    throw Error(ErrorKind::service,
                "リダイレクトが循環しています: " + url::withoutQuery(url) + " -> " + url::withoutQuery(target));
  if (redirects >= kMaxRedirects)
    throw Error(ErrorKind::service, "リダイレクトが多すぎます (" + std::to_string(kMaxRedirects) +
                                        " 回): " + url::withoutQuery(request.url));
  const std::optional<url::Parts> from = url::parse(url), to = url::parse(target);
  if (!to || (to->scheme != "http" && to->scheme != "https"))
    throw Error(ErrorKind::service, "http/https 以外へのリダイレクトを拒否しました: " + url::withoutQuery(url) +
                                        " -> " + url::withoutQuery(target));
  if (request.sameOriginRedirectsOnly && !(from && *from == *to))
    throw Error(ErrorKind::service, "別のホストへのリダイレクトを拒否しました: " + url::withoutQuery(url) + " -> " +
                                        url::withoutQuery(target));
  return target;
}

}  // namespace

Response get(const Request& request) {
  const Headers headers = headerList(request);
  const Deadline deadline(request.deadlineSeconds);
  checkScheme(request.url);

  Scrubber scrub(request.url);
  // Redirects are followed here, one request at a time, so that each target is checked first.
  std::string url = request.url;
  std::set<std::string> visited;
  for (int redirects = 0;; ++redirects) {
    // Credentials in an address would go out as an Authorization header: never sent.
    if (url::hasUserInfo(url))
      throw Error(ErrorKind::input, "利用者情報 (user:password@) を含むアドレスには接続しません: " +
                                        url::withoutQuery(url::withoutUserInfo(url)));
    visited.insert(url);
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) throw Error(ErrorKind::internal, "HTTP 接続を用意できません");
    CURL* h = handle.get();

    Transfer t;
    t.maxBodyBytes = request.maxBodyBytes;
    char errorText[CURL_ERROR_SIZE] = {0};
    setOptions(h, request, url, headers.get(), t, errorText, deadline);
    const CURLcode rc = curl_easy_perform(h);
    checkTransfer(rc, t, request, url, scrub, errorText, deadline);

    Response response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (auto target = redirectTarget(h, request, url, response.status, redirects, visited)) {
      scrub.add(*target);
      url = std::move(*target);
      continue;
    }
    char* contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
      response.contentType = contentType;
    }
    response.url = url;
    if (response.status < 200 || response.status > 299) {
      throw StatusError(response.status, response.url, scrub(t.reason));
    }
    response.body = std::move(t.body);
    return response;
  }
}

}  // namespace kestrune::http
