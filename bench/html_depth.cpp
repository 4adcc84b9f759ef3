// Parses hostile and large pages and prints the time of each: nested tags far past the depth bound
// (refused), a 10 MB page nested just under the bound throughout, and a 10 MB flat page; then
// how soon a cancel asked during the largest page is seen.
//
//   bench_html_depth
#include "common/cancel.h"
#include "common/error.h"
#include "text/html.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
namespace html = kestrune::html;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void time(const char* name, const std::string& page) {
  const auto start = Clock::now();
  std::string outcome = "parsed";
  try {
    html::Document::parse(page);
  } catch (const kestrune::Error& e) {
    outcome = e.message();
  }
  std::printf("%-40s %6.1f MB %8.3f s  %s\n", name, static_cast<double>(page.size()) / 1e6, secondsSince(start),
              outcome.c_str());
}

std::string repeated(const std::string& unit, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += unit;
  return out;
}

}  // namespace

int main() {
  constexpr size_t kTenMb = size_t{10} * 1000 * 1000;
  time("200,000 nested div", repeated("<div>", size_t{200000} * 5));
  time("10 MB of nested div", repeated("<div>", kTenMb));
  time("10 MB of nested b", repeated("<b>", kTenMb));
  std::string block;
  for (int i = 0; i < html::kMaxDepth - 3; ++i) block += "<div class=\"c\">";
  block += "<a href=\"/x\">東京</a>";
  for (int i = 0; i < html::kMaxDepth - 3; ++i) block += "</div>";
  time("10 MB of blocks nested to the bound", repeated(block, kTenMb));
  time("10 MB of a", repeated("<a href=\"/x\">", kTenMb));
  time("10 MB of misnested b i", repeated("<b><i>x</b></i>", kTenMb));
  time("10 MB of stray end tags", repeated("</div></p></b>", kTenMb));
  time("10 MB of table cells", repeated("<table><tr><td>", kTenMb));
  time("10 MB of font with attributes", repeated("<font color=\"red\">x", kTenMb));
  time("10 MB of li", repeated("<li>x", kTenMb));
  time("10 MB flat", repeated("<div class=\"c\"><a href=\"/x\">東京</a></div>\n", kTenMb));

  const std::string large = repeated(block, kTenMb);
  kestrune::cancel::Token token;
  Clock::time_point asked;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    asked = Clock::now();
    token.request();
  });
  try {
    html::Document::parse(large, &token);
  } catch (const kestrune::Error&) {
  }
  stopper.join();
  std::printf("cancel seen after %.3f s\n", secondsSince(asked));
}
