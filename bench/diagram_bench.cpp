// Diagram benchmark.
//
// Generates a large OuDiaSecond file (83 stations, 12 dias, 7611 trains in both directions, with
// HMMSS times, passed stations, trains past midnight and past the diagram's end, four line
// styles) in a temporary folder and measures, in one run:
//   - `kestrune diagram FILE --dia D --output OUT.svg` as a whole process, for every dia (best of
//     --runs rounds each; the slowest dia's best is the figure against the target of 1 s);
//   - in this process, the steps of one drawing: reading the file, the layout of one dia, its SVG.
// Usage: bench_diagram_bench [--runs N] [--write FILE] [--kestrune PATH]
//   --write FILE keeps a copy of the generated file (for measuring the page on it).
#include "diagram/layout.h"
#include "diagram/svg.h"
#include "page/diagram_view.h"
#include "platform/process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStations = 83;
constexpr int kDias = 12;
constexpr int kTrains = 7611;

std::string hmmss(int seconds) {
  seconds = ((seconds % 86400) + 86400) % 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d%02d%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

struct Run {
  bool down;
  int type, from, to;  // types 3 to 5 pass two stations of three; from <= to, in the line's order
};

// A train's EkiJikoku value: a field for every station, starting at `at` (seconds), its dwell
// times drawn by `between`.
template <class Between>
std::string stationTimes(Between& between, const std::vector<int>& runSeconds, const Run& run, int at) {
  std::string times;
  for (int k = 0; k < kStations; ++k) {
    // k counts stations in running order: from the first for down trains, the last for up.
    const int station = run.down ? k : kStations - 1 - k;
    if (k) times += ',';
    if (station < run.from || station > run.to) continue;  // outside its run: nothing
    const bool first = run.down ? station == run.from : station == run.to;
    const bool last = run.down ? station == run.to : station == run.from;
    const bool passes = run.type >= 3 && !first && !last && station % 3 != 0;
    if (passes) {
      times += "2";
    } else if (first) {
      times += "1;" + hmmss(at);
    } else {
      const int dwell = last ? 0 : between(15, 60);
      times += "1;" + hmmss(at) + (last ? "/" : "/" + hmmss(at + dwell));
      at += dwell;
    }
    at += runSeconds[static_cast<size_t>(run.down ? station : std::max(station - 1, 0))];
  }
  return times;
}

std::string withCrLf(const std::string& text) {
  std::string crlf;
  crlf.reserve(text.size() * 11 / 10);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

std::string generateFile() {
  std::mt19937 random(20270103);
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::string out =
      "\xEF\xBB\xBF"
      "FileType=OuDiaSecond.1.09\nRosen.\nRosenmei=測定線\n";
  for (int i = 0; i < kStations; ++i)
    out += "Eki.\nEkimei=駅" + std::to_string(i) + "\nEkijikokukeisiki=Jikokukeisiki_Hatsuchaku\nEkikibo=" +
           (i % 10 == 0 ? "Ekikibo_Syuyou" : "Ekikibo_Ippan") + "\n.\n";
  const char* const styles[] = {"SenStyle_Jissen", "SenStyle_Hasen", "SenStyle_Tensen", "SenStyle_Ittensasen"};
  const char* const colors[] = {"00000000", "000000FF", "00FF0000", "00008000", "00FF00FF", "00008080"};
  for (int t = 0; t < 6; ++t)
    out += "Ressyasyubetsu.\nSyubetsumei=種別" + std::to_string(t) + "\nDiagramSenColor=" + colors[t] +
           "\nDiagramSenStyle=" + styles[t % 4] + "\nDiagramSenIsBold=" + (t % 2 ? "1" : "0") + "\n.\n";
  std::vector<int> runSeconds(kStations);
  for (int& r : runSeconds) r = between(90, 240);
  for (int dia = 0; dia < kDias; ++dia) {
    out += "Dia.\nDiaName=ダイヤ" + std::to_string(dia) + "\n";
    const int trains = kTrains / kDias + (dia < kTrains % kDias ? 1 : 0);
    for (const bool down : {true, false}) {
      out += down ? "Kudari.\n" : "Nobori.\n";
      const int count = down ? (trains + 1) / 2 : trains / 2;
      for (int n = 0; n < count; ++n) {
        const int type = between(0, 5);
        const int from = between(0, kStations / 3), to = between(2 * kStations / 3, kStations - 1);
        // Starts from 4:30 to 2:00 the next morning: some trains run past midnight, a few past 4:00.
        const int at = 4 * 3600 + 1800 + between(0, 21 * 3600 + 1800);
        const std::string times = stationTimes(between, runSeconds, {down, type, from, to}, at);
        out += "Ressya.\nHoukou=" + std::string(down ? "Kudari" : "Nobori") + "\nSyubetsu=" + std::to_string(type) +
               "\nRessyabangou=" + std::to_string(dia * 10000 + n * 2 + (down ? 1 : 2)) +
               "\nRessyamei=\nEkiJikoku=" + times + "\n.\n";
      }
      out += ".\n";
    }
    out += ".\n";
  }
  out += "KitenJikoku=400\n.\nFileTypeAppComment=bench\n";
  return withCrLf(out);
}

template <class F>
double bestSeconds(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string keep, program = KESTRUNE_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--write") keep = argv[i + 1];
    if (a == "--kestrune") program = argv[i + 1];
  }
  const auto folder =
      std::filesystem::temp_directory_path() / ("kestrune-diagram-bench-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "line.oud2").string(), svg = (folder / "dia.svg").string();
  const std::string bytes = generateFile();
  std::ofstream(file, std::ios::binary) << bytes;
  if (!keep.empty()) std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);

  std::printf("file: %d stations, %d dias, %d trains, %.1f MB\n", kStations, kDias, kTrains,
              static_cast<double>(bytes.size()) / 1e6);
  double slowest = 0;
  int slowestDia = 0;
  for (int dia = 0; dia < kDias; ++dia) {
    int exitCode = 0;
    const double s = bestSeconds(runs, [&] {
      exitCode =
          kestrune::process::run(program, {"diagram", file, "--dia", std::to_string(dia), "--output", svg}).exitCode;
    });
    if (exitCode != 0) {
      std::fprintf(stderr, "kestrune diagram failed (exit %d)\n", exitCode);
      return 1;
    }
    if (s > slowest) slowest = s, slowestDia = dia;
  }
  std::printf("kestrune diagram, whole process, best of %d, slowest dia (%d): %.3f s (target: well under 1 s)\n", runs,
              slowestDia, slowest);
  std::printf("  svg of that dia: %.1f MB\n", static_cast<double>(std::filesystem::file_size(svg)) / 1e6);

  std::shared_ptr<kestrune::oudia::OudBox> root;
  const double read = bestSeconds(runs, [&] { root = kestrune::shell::readEditorFile(file); });
  kestrune::diagram::Layout layout;
  const double lay =
      bestSeconds(runs, [&] { layout = kestrune::diagram::makeLayout(*root, static_cast<size_t>(slowestDia)); });
  std::string text;
  const double write = bestSeconds(runs, [&] { text = kestrune::diagram::toSvg(layout); });
  std::printf("in process, best of %d: read file %.3f s, layout of one dia %.4f s, its svg %.4f s (%zu trains)\n", runs,
              read, lay, write, layout.trains.size());
  std::filesystem::remove_all(folder);
  return 0;
}
