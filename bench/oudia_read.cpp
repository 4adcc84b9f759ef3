// Reads generated diagram files the way the editors save them (OuDiaSecond, UTF-8 with a mark,
// CR LF, times without seconds, platforms, empty entries) of 1,000 to 8,000 trains, and prints the
// time of `inspect` (read and display), `inspect --summary` and `inspect --rewrite` for each size,
// with the time per MB, so that growth with the size shows; then the figures of the 8,000-train
// file against their bounds (read and display under 2 s, summary under 0.5 s); then one node of
// 75,000 to 300,000 distinct keys (bound for 300,000: 1 s).
//
//   bench_oudia_read [--runs N]   (best of N runs per figure, default 3)
#include "cli/commands.h"
#include "editor_file.h"
#include "oudia/oud_file.h"
#include "oudia/oud_text.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using kestrune::bench::editorFile;

// Best wall time of `runs` runs of `inspect` with `args`; the output of the last run in `out`.
double bestInspect(const std::vector<std::string>& args, int runs, std::string& out) {
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    std::ostringstream o, e;
    auto t0 = Clock::now();
    int code = kestrune::shell::runInspect(args, o, e);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    if (code != 0) {
      std::fprintf(stderr, "inspect failed: %s", e.str().c_str());
      std::exit(1);
    }
    out = o.str();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));

  const auto path =
      std::filesystem::temp_directory_path() / ("kestrune-bench-read-" + std::to_string(::getpid()) + ".oud2");
  std::printf("%8s %8s | %12s %8s | %12s %8s | %12s %8s\n", "trains", "MB", "read+display", "s/MB", "summary", "s/MB",
              "rewrite", "s/MB");
  double display8000 = 0, summary8000 = 0, mb8000 = 0;
  bool ok = true;
  for (int trains : {1000, 2000, 4000, 8000}) {
    const std::string file = editorFile(trains);
    std::ofstream(path, std::ios::binary) << file;
    const double mb = static_cast<double>(file.size()) / 1e6;
    std::string out;
    double display = bestInspect({path.string()}, runs, out);
    double summary = bestInspect({"--summary", path.string()}, runs, out);
    double rewrite = bestInspect({"--rewrite", path.string()}, runs, out);
    // The rewrite must give the file back (without its mark, with LF line breaks).
    std::string expected = file.substr(3);
    std::erase(expected, '\r');
    if (out != expected + "\n") {
      std::fprintf(stderr, "the rewrite of %d trains differs from the file\n", trains);
      ok = false;
    }
    std::printf("%8d %8.2f | %10.3f s %8.3f | %10.3f s %8.3f | %10.3f s %8.3f\n", trains, mb, display, display / mb,
                summary, summary / mb, rewrite, rewrite / mb);
    if (trains == 8000) display8000 = display, summary8000 = summary, mb8000 = mb;
  }
  // One node of many distinct keys (a file anyone may hand over): the time grows with the keys,
  // not with their square.
  double wide300k = 0;
  for (int keys : {75000, 150000, 300000}) {
    std::string file =
        "\xEF\xBB\xBF"
        "FileType=OuDiaSecond.1.07\r\nRosen.\r\nEki.\r\n";
    for (int k = 0; k < keys; ++k) file += "K" + std::to_string(k) + "=v\r\n";
    file += ".\r\n.\r\nFileTypeAppComment=bench\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    std::string out;
    const double display = bestInspect({path.string()}, runs, out);
    std::printf("one node of %6d keys (%.2f MB): read and display %.3f s\n", keys,
                static_cast<double>(file.size()) / 1e6, display);
    if (keys == 300000) wide300k = display;
  }
  std::filesystem::remove(path);
  std::printf("300,000 keys in one node: %.3f s (bound 1 s: %s)\n", wide300k, wide300k < 1 ? "met" : "NOT met");
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("8,000 trains (%.2f MB): read and display %.3f s (bound 2 s: %s), summary %.3f s (bound 0.5 s: %s)\n",
              mb8000, display8000, display8000 < 2 ? "met" : "NOT met", summary8000,
              summary8000 < 0.5 ? "met" : "NOT met");
  std::printf("peak RSS: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return ok ? 0 : 1;
}
