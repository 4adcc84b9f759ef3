// Writes a document of 100 stations x 5000 trains, built through the map form, as OuDia and
// OuDiaSecond text; prints the time, lines per second and the peak memory.
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string hhmm(int minutes) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
  return buf;
}

boost::json::object buildMap(int stations, int trains) {
  namespace json = boost::json;
  json::array eki;
  for (int s = 0; s < stations; ++s) eki.push_back(json::object{{"@Ekimei", json::array{"駅" + std::to_string(s)}}});
  json::array kudari, nobori;
  for (int t = 0; t < trains; ++t) {
    json::array times;
    times.reserve(static_cast<size_t>(stations));
    int start = 300 + (t * 7) % 1200;
    for (int s = 0; s < stations; ++s) {
      json::object e;
      e["stopType"] = s % 7 == 3 ? 2 : 1;
      if (s % 7 != 3) {
        if (s > 0) e["arr"] = hhmm(start + 2 * s);
        e["dep"] = hhmm(start + 2 * s + 1);
      }
      e["platformIndex"] = s % 2;
      times.push_back(std::move(e));
    }
    json::object train{{"@Houkou", json::array{t % 2 ? "Nobori" : "Kudari"}},
                       {"@Syubetsu", json::array{std::to_string(t % 4)}},
                       {"@Ressyabangou", json::array{std::to_string(1000 + t) + "M"}},
                       {"@EkiJikoku", json::array{std::move(times)}},
                       {"@Operation0B", json::array{json::array{"5/$0"}}}};
    (t % 2 ? nobori : kudari).push_back(std::move(train));
  }
  json::object dia{{"@DiaName", json::array{"平日"}},
                   {"Kudari", json::array{json::object{{"Ressya", std::move(kudari)}}}},
                   {"Nobori", json::array{json::object{{"Ressya", std::move(nobori)}}}}};
  return json::object{{"@FileType", json::array{"x"}},
                      {"Rosen", json::array{json::object{{"@Rosenmei", json::array{"ベンチ線"}},
                                                         {"Eki", std::move(eki)},
                                                         {"Dia", json::array{std::move(dia)}}}}},
                      {"DispProp", json::array{json::object{}}}};
}

}  // namespace

int main() {
  const int stations = 100, trains = 5000;
  auto t0 = Clock::now();
  boost::json::object map = buildMap(stations, trains);
  double buildMapSeconds = secondsSince(t0);
  t0 = Clock::now();
  auto root = kestrune::oudia::fromDict(map);
  double fromDictSeconds = secondsSince(t0);
  map = {};
  std::printf("document: %d stations x %d trains (map form %.2f s, fromDict %.2f s)\n", stations, trains,
              buildMapSeconds, fromDictSeconds);

  for (int version : {1, 2}) {
    double best = 1e9, bestCpu = 1e9;
    size_t bytes = 0, lines = 0;
    for (int run = 0; run < 3; ++run) {
      t0 = Clock::now();
      std::clock_t c0 = std::clock();
      std::string text = kestrune::oudia::toOud(*root, version);
      bestCpu = std::min(bestCpu, double(std::clock() - c0) / CLOCKS_PER_SEC);
      best = std::min(best, secondsSince(t0));
      bytes = text.size();
      lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    }
    std::printf("version %d: %zu lines, %.1f MB in %.3f s (CPU %.3f s): %.0f lines/s, %.1f MB/s\n", version, lines,
                static_cast<double>(bytes) / 1e6, best, bestCpu, static_cast<double>(lines) / best,
                static_cast<double>(bytes) / 1e6 / best);
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak RSS: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
