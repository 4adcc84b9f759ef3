/*
 * Turns a source's untyped display reports into typed progress events by looking at the number,
 * types and wording of the arguments. A binding installs one callback per kind of report on the
 * source's sink; each callback converts its arguments and passes the event straight to the
 * receiver. Nothing is queued, so events arrive in the order, and on the thread, of the source's
 * calls.
 */
#include "shell/source_progress.h"

#include <string_view>

namespace kestrune::shell {
namespace {

constexpr std::string_view kRefused = "cannot read web page, Error code: ";
constexpr std::string_view kFailed = "cannot read web page, Reason: ";

bool isStageTitle(std::string_view text) {
  // Four characters is the shortest title there can be: "(1) ", with nothing after the space.
  if (text.size() < 4 || text[0] != '(') return false;
  size_t i = 1;
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  if (!digits()) return false;
  if (i < text.size() && text[i] == '-') {
    ++i;
    if (!digits()) return false;
  }
  // For "(2-3) x" i stands at the ')' here; the bound covers both reads.
  return i + 1 < text.size() && text[i] == ')' && text[i + 1] == ' ';
}

}  // namespace

progress::Event lengthEvent(const Args& args) {
  const bool whole = !args.empty() && args[0].is_int64();
  return progress::Length{whole ? args[0].get_int64() : 0};
}

progress::Event fetchedEvent(const Args& args) {
  return progress::Fetched{args.empty() ? std::string() : display::plainText({args[0]})};
}

progress::Event messageEvent(const Args& args) {
  if (args.size() == 2 && args[0].is_string()) {
    const std::string_view head = args[0].get_string();
    // The head must match exactly and the value have the right type; otherwise the report goes on
    // as a plain message with its text intact.
    if (head == kRefused && args[1].is_int64()) return progress::FetchFailed{args[1].get_int64(), {}};
    if (head == kFailed && args[1].is_string()) return progress::FetchFailed{std::nullopt, std::string(args[1].get_string())};
  }
  std::string text = display::plainText(args);
  if (args.size() == 1 && isStageTitle(text)) return progress::Stage{std::move(text)};
  return progress::Message{std::move(text)};
}

SourceSinkBinding::SourceSinkBinding(display& sourceSink, progress::Sink& receiver) : sourceSink_(sourceSink) {
  // The callbacks hold `receiver` by reference, so it must outlive the binding.
  sourceSink.setMessageFunction([&receiver](const Args& a) { receiver.report(messageEvent(a)); });
  sourceSink.setErrorFunction(
      [&receiver](const Args& a) { receiver.report(progress::Failure{std::nullopt, display::plainText(a)}); });
  sourceSink.setFetchedFunction([&receiver](const Args& a) { receiver.report(fetchedEvent(a)); });
  sourceSink.setLengthFunctionTo([&receiver](const Args& a) { receiver.report(lengthEvent(a)); });
}

SourceSinkBinding::~SourceSinkBinding() {
  // The console printer is set, not whatever was installed before, so bindings on one sink must
  // not be nested.
  sourceSink_.setMessageFunction(display::consolePrinter);
  sourceSink_.setErrorFunction(display::consolePrinter);
  sourceSink_.setFetchedFunction(display::consolePrinter);
  sourceSink_.setLengthFunctionTo(display::consolePrinter);
}

}  // namespace kestrune::shell
