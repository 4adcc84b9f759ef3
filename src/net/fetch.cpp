/*
 * Fetches one address over HTTP at a pace set by a policy. Each attempt in get takes the optional
 * lock, pauses on the clock, checks for cancellation and then sends the request built once before
 * the loop. A retryable UnreachableError leads to another attempt while pauses remain; other
 * errors end the call. Attempts share the proxy memo through the request.
 */
#include "net/fetch.h"

#include "net/url.h"

#include <chrono>
#include <optional>

namespace kestrune::fetch {
namespace {

// The search resumes after the inserted text, so a replacement containing `from` cannot loop; an
// empty `from` would match at every position.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t p = 0; (p = text.find(from, p)) != std::string::npos; p += to.size()) text.replace(p, from.size(), to);
}

// A message as it may be shown: the address without its query, and no trace of the secret.
std::string scrub(std::string text, const std::string& url, const std::string& secret) {
  // The known address goes first, while it still stands whole in the text; the secret goes last,
  // to catch copies outside a query.
  replaceAll(text, url, url::withoutQuery(url));
  text = url::withoutQuery(text);
  replaceAll(text, secret, "***");
  return text;
}

}  // namespace

void SteadyClock::sleep(double seconds, const cancel::Token& token) { cancel::sleep(seconds, token); }

double SteadyClock::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// pause_ reads policy_, as the parameter has been moved from by then.
Fetcher::Fetcher(Clock& clock, Policy policy) : clock_(clock), policy_(std::move(policy)), pause_(policy_.pause) {}

http::Request Fetcher::request(const std::string& url) {
  http::Request request;
  request.url = url;
  request.timeoutSeconds = policy_.timeoutSeconds;
  request.followRedirects = true;
  request.sameOriginRedirectsOnly = true;
  request.maxBodyBytes = policy_.maxBodyBytes;
  request.minBytesPerSecond = policy_.minBytesPerSecond;
  request.deadlineSeconds = policy_.deadlineSeconds;
  request.proxyMemo = &proxyMemo_;
  return request;
}

http::Response Fetcher::get(const std::string& url, const std::string& userAgent, progress::Sink& sink,
                            const cancel::Token* stop, const std::string& secret) {
  const cancel::Token never;
  const cancel::Token& token = stop ? *stop : never;
  http::Request request = this->request(url);
  request.headers = {{"User-Agent", userAgent}};

  // Two retry pauses make three attempts: attempt 1 waits retryPauses[0], attempt 2
  // retryPauses[1].
  const size_t attempts = policy_.retryPauses.size() + 1;
  for (size_t attempt = 0;; ++attempt) {
    // Held through the pause and the request, and released as each attempt ends, so another caller
    // may go between retries.
    std::unique_lock<std::mutex> turn(turn_, std::defer_lock);
    if (policy_.takeTurns) turn.lock();
    if (attempt == 0) {
      clock_.sleep(pause(), token);
    } else {
      const double seconds = policy_.retryPauses[attempt - 1];
      sink.report(progress::RetryPause{seconds});
      clock_.sleep(seconds, token);
    }
    token.checkpoint();  // whatever the clock made of the token, no request once the work is stopped
    try {
      return http::get(request);
    } catch (const http::StatusError& e) {
      if (policy_.reportFailures) sink.report(progress::FetchFailed{e.status(), {}});
      // The error is rebuilt only when its reason holds the secret.
      if (!secret.empty() && e.reason().find(secret) != std::string::npos)
        throw http::StatusError(e.status(), url, scrub(e.reason(), url, secret));
      throw;
    } catch (const http::UnreachableError& e) {
      const std::string reason = scrub(e.reason(), url, secret);
      if (policy_.reportFailures) sink.report(progress::FetchFailed{std::nullopt, reason});
      if (attempt + 1 >= attempts || !e.retryable()) throw http::UnreachableError(reason, e.retryable());
    } catch (const Error& e) {
      throw Error(e.kind(), scrub(e.message(), url, secret));
    }
  }
}

}  // namespace kestrune::fetch
