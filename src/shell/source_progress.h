#pragma once
// The sources still report through their display sinks (common/display.h): this turns those
// reports into typed progress events for the shell's receivers, for as long as a binding lives.
// It goes away once the sources report to a progress::Sink handed to them.
#include "common/display.h"
#include "common/progress.h"

namespace kestrune::shell {

// The event that one report of a source stands for: setLength -> Length, fetched -> Fetched,
// ("cannot read web page, Error code: ", n) and ("cannot read web page, Reason: ", text) ->
// FetchFailed, a text "(N) ..." or "(N-M) ..." -> Stage, any other message -> Message.
progress::Event lengthEvent(const Args& args);
progress::Event fetchedEvent(const Args& args);
progress::Event messageEvent(const Args& args);

// Points a source's sink at `receiver` while it lives (an error report becomes a Failure without
// a kind); the sink prints to the console again after.
class SourceSinkBinding {
 public:
  SourceSinkBinding(display& sourceSink, progress::Sink& receiver);
  ~SourceSinkBinding();
  SourceSinkBinding(const SourceSinkBinding&) = delete;
  SourceSinkBinding& operator=(const SourceSinkBinding&) = delete;

 private:
  display& sourceSink_;
};

}  // namespace kestrune::shell
