// Record-to-OuDia conversion benchmark.
//
// Generates a large valid TrainData record (80 stations, 3000 trains in 3 dias, platforms, trains
// from and to outer terminals, type changes; compact JSON, about 20 MB) in a temporary folder and,
// in one run, measures three whole processes on it, taken in turn for several rounds:
//   - this program with --simdjson FILE: simdjson::dom::parser::load of the file and nothing more
//     (the floor);
//   - `kestrune convert RECORD --output OuDiaSecond` (read, check, convert, write the file);
//   - `kestrune convert RECORD --output json`.
//   - this program with --pipeline FILE OUT: the conversion's own steps alone, as one process
//     (read the file in pieces into the model, convert, let the record go, write the OuDiaSecond
//     text, write the file), with no source or driver around them.
// It prints the best time of each, the ratios to the floor, each process's peak resident memory
// (from wait4) against the input's size, the targets (OuDiaSecond: time at most 2 times the floor,
// peak memory at most 3 times the input; json: time at most 3 times the floor), and the best time
// of each phase of one conversion done here in this process.
// Usage: bench_convert_bench [--runs N] [--keep] [--kestrune PATH] | --simdjson FILE | --pipeline FILE OUT
#include "bare_parse.h"
#include "export/oudia/json_to_oudia.h"
#include "model/check.h"
#include "model/json_form.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"
#include "platform/heap.h"
#include "record_bench.h"
#include "sources/record/record.h"

#include <algorithm>
#include <iostream>
#include <optional>

namespace {

using namespace kestrune::bench;
namespace model = kestrune::model;
namespace o = kestrune::oudia;

// The phases of one conversion to OuDiaSecond, in the order the program runs them.
constexpr int kPhases = 7;
const char* const kPhaseNames[kPhases] = {"read (file in pieces -> model)",
                                          "check",
                                          "convert (without check)",
                                          "write (document -> text)",
                                          "free",
                                          "write the file",
                                          "json: model::write"};

// The process's resident memory now, in MiB.
double residentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// One conversion's phases: their times into `best` (the best of the rounds), and the resident
// memory at each phase's end into `resident`.
void timePhases(const std::string& recordPath, const std::string& outPath, double (&best)[kPhases],
                double (&resident)[kPhases]) {
  double seconds[kPhases];
  auto t0 = Clock::now();
  int phase = 0;
  auto lap = [&](double& into) {
    const auto now = Clock::now();
    into = std::chrono::duration<double>(now - t0).count();
    resident[phase++] = residentMiB();
    t0 = Clock::now();
  };
  std::optional<model::TrainData> data;
  data.emplace(kestrune::record::readFile(recordPath));
  lap(seconds[0]);
  model::checkForConversion(*data);
  lap(seconds[1]);
  o::ConvertOptions options;
  options.comment = {"{", "}"};
  std::unique_ptr<o::OudBox> root = o::buildDocument(*data, options);
  lap(seconds[2]);
  seconds[2] = std::max(0.0, seconds[2] - seconds[1]);  // buildDocument runs the check first
  std::string bytes;
  bytes.reserve(o::BOM_FOR_UTF8.size() + o::oudSizeEstimate(*root));
  bytes = o::BOM_FOR_UTF8;
  o::appendOud(bytes, *root, 2, "\r\n");
  lap(seconds[3]);
  root.reset();
  data.reset();
  lap(seconds[4]);
  {
    std::ofstream f(outPath, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  lap(seconds[5]);
  bytes = std::string();
  data.emplace(model::read(readFile(recordPath)));
  t0 = Clock::now();
  const std::string json = model::write(*data);
  lap(seconds[6]);
  for (int i = 0; i < kPhases; ++i) best[i] = std::min(best[i], seconds[i]);
}

int pipeline(const char* recordPath, const char* outPath) {
  kestrune::heap::prepareForLargeWork();
  std::optional<model::TrainData> data(kestrune::record::readFile(recordPath));
  o::ConvertOptions options;
  options.comment = {"{", "}"};
  const std::unique_ptr<o::OudBox> root = o::buildDocument(*data, options);
  data.reset();  // the document holds nothing of the record
  std::string bytes;
  bytes.reserve(o::BOM_FOR_UTF8.size() + o::oudSizeEstimate(*root));
  bytes = o::BOM_FOR_UTF8;
  o::appendOud(bytes, *root, 2, "\r\n");
  std::ofstream f(outPath, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return f ? 0 : 1;
}

void printRun(const char* label, const ProcessRun& run, const ProcessRun& floor, double inputMiB) {
  std::printf("%-40s %8.3f s = %5.2fx  peak RSS %7.1f MiB = %5.2fx input\n", label, run.seconds,
              run.seconds / floor.seconds, run.peakMiB(), run.peakMiB() / inputMiB);
}

void printTarget(const char* what, double ratio, double target) {
  std::printf("%-34s %5.2fx (target <= %gx: %s)\n", what, ratio, target, ratio <= target ? "met" : "NOT met");
}

struct RunOptions {
  int runs = 5;
  bool keep = false;
  std::string program = KESTRUNE_PROGRAM;
};

// The options of a benchmark run; none when they cannot be read (the usage is printed).
std::optional<RunOptions> readOptions(int argc, char** argv) {
  RunOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      options.runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep")
      options.keep = true;
    else if (a == "--kestrune" && i + 1 < argc)
      options.program = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--keep] [--kestrune PATH] | --simdjson FILE\n", argv[0]);
      return std::nullopt;
    }
  }
  return options;
}

// The whole processes, taken in turn so that a changing machine load favours none: their best
// times and largest peaks against the floor, and the targets.
void measureProcesses(const RunOptions& options, const std::filesystem::path& dir, const std::string& recordPath,
                      double inputMiB) {
  const std::filesystem::path outDir = dir / "out";
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  ProcessRun floor{1e9, 0}, oud2{1e9, 0}, json{1e9, 0}, steps{1e9, 0};
  auto keepBest = [](ProcessRun& best, const ProcessRun& r) {
    best = {std::min(best.seconds, r.seconds), std::max(best.peakKiB, r.peakKiB)};
  };
  for (int r = 0; r < options.runs; ++r) {
    keepBest(floor, runProcess({self, "--simdjson", recordPath}));
    keepBest(steps, runProcess({self, "--pipeline", recordPath, (outDir / "pipeline.oud2").string()}));
    for (auto [output, best] : {std::pair{"OuDiaSecond", &oud2}, std::pair{"json", &json}}) {
      std::filesystem::remove_all(outDir);
      std::filesystem::create_directories(outDir);
      keepBest(*best,
               runProcess({options.program, "--dir", outDir.string(), "convert", recordPath, "--output", output}));
    }
  }
  std::printf("best of %d rounds (the processes taken in turn); peak memory is the largest of the rounds\n",
              options.runs);
  std::printf("%-40s %8.3f s            peak RSS %7.1f MiB = %5.2fx input\n", "floor: simdjson dom::parser::load",
              floor.seconds, floor.peakMiB(), floor.peakMiB() / inputMiB);
  printRun("kestrune convert --output OuDiaSecond", oud2, floor, inputMiB);
  printRun("kestrune convert --output json", json, floor, inputMiB);
  printRun("the conversion's steps alone (--pipeline)", steps, floor, inputMiB);
  printTarget("OuDiaSecond: time vs floor", oud2.seconds / floor.seconds, 2);
  printTarget("OuDiaSecond: peak memory vs input", oud2.peakMiB() / inputMiB, 3);
  printTarget("json: time vs floor", json.seconds / floor.seconds, 3);
}

// The phases of one conversion done in this process, `runs` times: their best times, and the
// resident memory of the first round.
void measurePhases(int runs, const std::filesystem::path& dir, const std::string& recordPath) {
  double best[kPhases], resident[kPhases], later[kPhases];
  std::fill(std::begin(best), std::end(best), 1e9);
  const double own = residentMiB();
  // The first round shows the memory: later ones reuse what the allocator kept.
  for (int r = 0; r < runs; ++r) timePhases(recordPath, (dir / "phases.oud2").string(), best, r ? later : resident);
  std::printf(
      "phases of one conversion to OuDiaSecond in this process (best of %d; resident memory at the end\n"
      "of the phase in the first round, this program's own %.1f MiB included):\n",
      runs, own);
  double total = 0;
  for (int i = 0; i < kPhases; ++i) {
    std::printf("  %-28s %8.3f s  %7.1f MiB\n", kPhaseNames[i], best[i], resident[i]);
    if (i + 1 < kPhases) total += best[i];
  }
  std::printf("  %-28s %8.3f s (the OuDiaSecond phases)\n", "sum", total);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--simdjson") return parseWithSimdjson(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--pipeline") return pipeline(argv[2], argv[3]);
  const std::optional<RunOptions> options = readOptions(argc, argv);
  if (!options) return 2;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestrune-convert-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "out");
  const std::string recordPath = (dir / "record.json").string();
  const double inputMiB = prepareRecord(recordPath);
  if (inputMiB < 0) return 1;
  measureProcesses(*options, dir, recordPath, inputMiB);
  measurePhases(options->runs, dir, recordPath);
  if (!options->keep) std::filesystem::remove_all(dir);
  return 0;
}
