// Page decoding: a 4 MiB Shift_JIS page read as it is, and the same size of page in which every
// fourth byte is unreadable (each replaced by U+FFFD); also a 4 MiB text encoded to Shift_JIS.
// Prints the best time of a few runs and the rate. The cost must grow with the size of the page
// alone, not with the number of unreadable bytes times the size.
#include "text/encoding.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double bestSeconds(const std::function<size_t()>& run) {
  double best = 1e9;
  size_t sink = 0;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    sink += run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (sink == 0) std::puts("(empty result)");
  return best;
}

void report(const char* what, size_t bytes, double seconds) {
  std::printf("%-44s %8.1f ms  %7.1f MiB/s\n", what, seconds * 1e3, static_cast<double>(bytes) / seconds / (1 << 20));
}

}  // namespace

int main() {
  namespace enc = kestrune::encoding;
  const size_t size = 4u << 20;
  const std::string jisLine = "<tr><td>06:12</td><td>快速</td><td>東京〜新宿</td><td>ｶﾅ</td></tr>\n";
  std::string jisText;
  while (jisText.size() < size) jisText += jisLine;
  const std::string page = enc::utf8ToShiftJis(jisText);

  std::string damaged(size, 'a');
  for (size_t i = 0; i < damaged.size(); i += 4) damaged[i] = '\x80';  // never readable in CP932

  const char* type = "text/html; charset=Shift_JIS";
  report("decode a clean Shift_JIS page", page.size(), bestSeconds([&] { return enc::decodeHtml(page, type).size(); }));
  report("decode a page with every 4th byte unreadable", damaged.size(),
         bestSeconds([&] { return enc::decodeHtml(damaged, type).size(); }));
  report("encode a text to Shift_JIS", jisText.size(),
         bestSeconds([&] { return enc::utf8ToShiftJis(jisText).size(); }));
  return 0;
}
