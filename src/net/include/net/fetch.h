#pragma once
// The paced, retried way both sources fetch: a pause before every request, the program's
// User-Agent, the time-outs and answer limits, and further attempts when a connection could not be
// made, each after its own pause. A Fetcher is an object its owner hands to what fetches; it
// sleeps and reads the time only through the Clock it was handed, so a test passes a recording
// one and the shell one that ends a pause early when the page goes away. Each fetch is handed the
// cancel token of the work it belongs to, which its pauses look at.
#include "common/cancel.h"
#include "common/progress.h"
#include "net/http.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace kestrune::fetch {

// Sleeping and the time, as the fetches see them.
class Clock {
 public:
  virtual ~Clock() = default;
  // Sleeps `seconds` (nothing for 0, less or NaN) for the work of `cancel`; may end early by
  // throwing, e.g. Error(ErrorKind::cancelled) once `cancel` is requested.
  virtual void sleep(double seconds, const cancel::Token& cancel) = 0;
  // Seconds, fractional, on a clock that never goes back.
  virtual double now() = 0;
};

// The steady clock, and a sleep that ends (throwing) as soon as its work is cancelled.
class SteadyClock final : public Clock {
 public:
  void sleep(double seconds, const cancel::Token& cancel) override;
  double now() override;
};

// The rules of one source's requests.
struct Policy {
  // Before every first attempt; the owner may change it later (Fetcher::setPause).
  double pause = 1;
  // The pause before each further attempt, in order; one attempt more than there are pauses.
  // Only a connection that could not be made is tried again.
  std::vector<double> retryPauses = {60, 120, 180};
  double timeoutSeconds = 15;
  std::size_t maxBodyBytes = 0;  // 0: no limit
  long minBytesPerSecond = 1;
  double deadlineSeconds = 0;  // 0: none
  // Requests of several threads take turns: each holds the turn from its pause until its answer,
  // so no two requests are closer than the pause.
  bool takeTurns = false;
  // Each failed attempt is reported to the sink (FetchFailed) before it is passed on or retried.
  // (The pause before a further attempt is reported in any case: RetryPause.)
  bool reportFailures = false;
};

class Fetcher {
 public:
  Fetcher(Clock& clock, Policy policy);
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  // The pause before each first attempt, in seconds; safe from any thread, read by each fetch as
  // it starts.
  double pause() const noexcept { return pause_.load(); }
  void setPause(double seconds) noexcept { pause_.store(seconds); }
  const Policy& policy() const noexcept { return policy_; }
  Clock& clock() const noexcept { return clock_; }
  // What this fetcher's requests keep from the system's proxy settings; also for a request of the
  // same owner made without the policy (http::Request::proxyMemo).
  http::ProxyMemo& proxyMemo() noexcept { return proxyMemo_; }
  // A request of `url` under the policy's limits (time-outs, size, rate, deadline; redirects only
  // within the address's own scheme, host and port), keeping this fetcher's proxy memo: what get()
  // sends, less the User-Agent, for a request that is made once without pause or retry.
  http::Request request(const std::string& url);

  // One GET of `url` under the policy, redirects only within the address's own scheme, host and
  // port. Throws as http::get does, after the last attempt; a message never shows the address's
  // query, nor `secret` (e.g. a key that travels in the query) anywhere. The pauses are slept for
  // the work of `cancel` (nullptr: work that is never cancelled), and no attempt is made once it
  // is requested (Error(ErrorKind::cancelled)).
  http::Response get(const std::string& url, const std::string& userAgent, progress::Sink& sink,
                     const cancel::Token* cancel = nullptr, const std::string& secret = {});

 private:
  Clock& clock_;
  const Policy policy_;
  std::atomic<double> pause_;
  std::mutex turn_;
  http::ProxyMemo proxyMemo_;
};

}  // namespace kestrune::fetch
