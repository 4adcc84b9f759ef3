// Reads generated diagram files the way the editors save them (OuDiaSecond, UTF-8 with a mark,
// CR LF, times without seconds, platforms, empty entries) of 1,000 to 8,000 trains, and prints the
// time of `inspect` (read and display), `inspect --summary` and `inspect --rewrite` for each size,
// with the time per MB, so that growth with the size shows; then the figures of the 8,000-train
// file against their bounds (read and display under 2 s, summary under 0.5 s); then one node of
// 75,000 to 300,000 distinct keys (bound for 300,000: 1 s).
//
//   bench_oudia_read [--runs N]   (best of N runs per figure, default 3)
#include "cli/commands.h"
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

constexpr int kStations = 20;

std::string hmm(int minutes) {
  return std::to_string((minutes / 60) % 24) + (minutes % 60 < 10 ? "0" : "") + std::to_string(minutes % 60);
}

// One line, 20 stations, 5 types, one dia with trains split between the two directions.
std::string editorFile(int trains) {
  std::string t =
      "\xEF\xBB\xBF"
      "FileType=OuDiaSecond.1.07\r\nRosen.\r\nRosenmei=ベンチ線\r\nKudariDiaAlias=\r\nNoboriDiaAlias=\r\n";
  for (int s = 0; s < kStations; ++s) {
    t += "Eki.\r\nEkimei=駅" + std::to_string(s) +
         "\r\nEkijikokukeisiki=Jikokukeisiki_Hatsu\r\nEkikibo=Ekikibo_Ippan\r\n";
    t += "EkiTrack2Cont.\r\nEkiTrack2.\r\nTrackName=1番線\r\nTrackRyakusyou=1\r\n.\r\nEkiTrack2.\r\nTrackName=2番線\r\n"
         "TrackRyakusyou=2\r\n.\r\n.\r\nJikokuhyouJikokuDisplayKudari=0,1\r\n.\r\n";
  }
  for (int k = 0; k < 5; ++k)
    t += "Ressyasyubetsu.\r\nSyubetsumei=種別" + std::to_string(k) +
         "\r\nJikokuhyouMojiColor=00000000\r\nDiagramSenColor=00000000\r\nDiagramSenStyle=SenStyle_Jissen\r\n.\r\n";
  t += "Dia.\r\nDiaName=平日\r\n";
  for (const char* dir : {"Kudari", "Nobori"}) {
    t += std::string(dir) + ".\r\n";
    for (int i = 0; i < trains / 2; ++i) {
      int start = 300 + (i * 7) % 1200;
      t += "Ressya.\r\nHoukou=" + std::string(dir) + "\r\nSyubetsu=" + std::to_string(i % 5) +
           "\r\nRessyabangou=" + std::to_string(1000 + i) + "\r\nEkiJikoku=";
      for (int s = 0; s < kStations; ++s) {
        if (s) t += ',';
        if (i % 9 == 0 && s < 3) continue;  // an empty entry: outside the train's run
        if (s % 6 == 5)
          t += "2";
        else if (s == 0)
          t += "1;" + hmm(start) + "$0";
        else
          t += "1;" + hmm(start + 2 * s) + "/" + hmm(start + 2 * s + 1) + "$" + std::to_string(s % 2);
      }
      t += "\r\nOperation0B=5/$0\r\n.\r\n";
    }
    t += ".\r\n";
  }
  t += ".\r\nKitenJikoku=400\r\nComment====まえがき====\r\n.\r\nDispProp.\r\nJikokuhyouFont=PointTextHeight=9;Facename="
       "Meiryo UI\r\n"
       "DiaEkimeiFont=PointTextHeight=9;Facename=Meiryo UI\r\nDiaJikokuFont=PointTextHeight=9;Facename=Meiryo UI\r\n"
       "CommentFont=PointTextHeight=9;Facename=Meiryo UI\r\n.\r\nFileTypeAppComment=bench";
  return t;
}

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
    const double mb = file.size() / 1e6;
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
    std::printf("one node of %6d keys (%.2f MB): read and display %.3f s\n", keys, file.size() / 1e6, display);
    if (keys == 300000) wide300k = display;
  }
  std::filesystem::remove(path);
  std::printf("300,000 keys in one node: %.3f s (bound 1 s: %s)\n", wide300k, wide300k < 1 ? "met" : "NOT met");
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("8,000 trains (%.2f MB): read and display %.3f s (bound 2 s: %s), summary %.3f s (bound 0.5 s: %s)\n",
              mb8000, display8000, display8000 < 2 ? "met" : "NOT met", summary8000,
              summary8000 < 0.5 ? "met" : "NOT met");
  std::printf("peak RSS: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return ok ? 0 : 1;
}
