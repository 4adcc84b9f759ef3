// Writes a document of 100 stations x 5000 trains, built as the converter builds one, as OuDia and
// OuDiaSecond text; prints the time, lines per second and the peak memory.
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Hours wrap at 24, so a train running past midnight keeps a valid clock time: 1698 minutes gives
// hour 28, written as "04:18".
std::string hhmm(int minutes) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
  return buf;
}

// The document through the building calls, as the converter builds one.
std::unique_ptr<kestrune::oudia::OuDia> buildDocument(int stations, int trains) {
  namespace o = kestrune::oudia;
  auto root = std::make_unique<o::OuDia>();
  root->setAttr("FileType", "x");
  o::OudBox& rosen = root->appendChild(std::make_unique<o::OudBox>("Rosen"));
  rosen.setAttr("Rosenmei", "ベンチ線");
  for (int s = 0; s < stations; ++s)
    rosen.appendChild(std::make_unique<o::Eki>()).setAttr("Ekimei", "駅" + std::to_string(s));
  o::OudBox& dia = rosen.appendChild(std::make_unique<o::OudBox>("Dia"));
  dia.setAttr("DiaName", "平日");
  o::OudBox& kudari = dia.appendChild(std::make_unique<o::OudBox>("Kudari"));
  o::OudBox& nobori = dia.appendChild(std::make_unique<o::OudBox>("Nobori"));
  for (int t = 0; t < trains; ++t) {
    std::vector<o::EkiJikokuEntry> times;
    times.reserve(static_cast<size_t>(stations));
    // Start times step by 7 minutes from 05:00 and wrap after 1200: train 171 starts at minute
    // 1497 (00:57), train 172 at 304 (05:04).
    int start = 300 + (t * 7) % 1200;
    for (int s = 0; s < stations; ++s) {
      o::EkiJikokuEntry& e = times.emplace_back();
      // Stations 3, 10, 17 and so on get stop type 2 and keep both times empty, so the writer
      // meets entries with and without times.
      e.stopType = s % 7 == 3 ? 2 : 1;
      if (s % 7 != 3) {
        // The first station has no arrival. Elsewhere a train arrives at start + 2s and leaves a
        // minute later, so times never run backwards along the line.
        if (s > 0) e.arr = hhmm(start + 2 * s);
        e.dep = hhmm(start + 2 * s + 1);
      }
      e.platformIndex = s % 2;
    }
    o::OudBox& train = (t % 2 ? nobori : kudari).appendChild(std::make_unique<o::Ressya>());
    train.setAttr("Houkou", t % 2 ? "Nobori" : "Kudari");
    train.setAttr("Syubetsu", std::to_string(t % 4));
    train.setAttr("Ressyabangou", std::to_string(1000 + t) + "M");
    // The list is moved into the attribute, so `times` must not be read after this line.
    train.setAttr("EkiJikoku", std::make_shared<o::EkiJikoku>(std::move(times)));
    train.setAttr("Operation0B", std::make_shared<o::Operation>(std::vector<std::string>{"5/$0"}));
  }
  root->appendChild(std::make_unique<o::DispProp>());
  return root;
}

}  // namespace

int main() {
  const int stations = 100, trains = 5000;
  auto t0 = Clock::now();
  auto root = buildDocument(stations, trains);
  std::printf("document: %d stations x %d trains (built in %.2f s)\n", stations, trains, secondsSince(t0));

  // Both versions write the one tree built above, so building it is not part of these figures.
  for (int version : {1, 2}) {
    double best = 1e9, bestCpu = 1e9;
    size_t bytes = 0, lines = 0;
    for (int run = 0; run < 3; ++run) {
      t0 = Clock::now();
      // The CPU clock starts after the wall clock and is read before it. The two minima are kept
      // separately and may come from different runs.
      std::clock_t c0 = std::clock();
      std::string text = kestrune::oudia::toOud(*root, version);
      bestCpu = std::min(bestCpu, double(std::clock() - c0) / CLOCKS_PER_SEC);
      best = std::min(best, secondsSince(t0));
      bytes = text.size();
      // Text with n line breaks counts as n + 1 lines.
      lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    }
    std::printf("version %d: %zu lines, %.1f MB in %.3f s (CPU %.3f s): %.0f lines/s, %.1f MB/s\n", version, lines,
                static_cast<double>(bytes) / 1e6, best, bestCpu, static_cast<double>(lines) / best,
                static_cast<double>(bytes) / 1e6 / best);
  }
  // The peak covers the whole process: the tree as well as the texts. Linux gives ru_maxrss in
  // KiB, hence the division by 1024.
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak RSS: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
