// Record-to-OuDia conversion benchmark.
//
// Generates a large valid TrainData record (80 stations, 3000 trains in 3 dias, platforms, trains
// from and to outer terminals, type changes) in a temporary folder and, in one run, measures two
// whole processes on it, each taken in turn for several rounds:
//   - `kestrune convert RECORD --output OuDiaSecond` (read, parse, convert, render, encode, write);
//   - bench_parse_record RECORD, which only reads the file and parses it with Boost.JSON.
// It prints the best time of each and their ratio, each process's peak resident memory (from
// wait4) against the input size, the targets (time at most 1.5 times the bare parse, peak memory
// at most 8 times the input), and the best time of each phase of one conversion done here in
// this process (parse, record to document, document to file text, freeing, write).
// Usage: bench_convert_bench [--runs N] [--keep] [--kestrune PATH] [--parser PATH]
#include "export/oudia/json_to_oudia.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"
#include "record_bench.h"
#include "text/json_text.h"

#include <algorithm>
#include <iostream>
#include <optional>

namespace {

namespace json = boost::json;
using namespace kestrune::bench;

// The phases of one conversion to OuDiaSecond, in the order the program runs them (the program
// frees the record and the document on threads of their own while it writes; here they are timed
// on their own).
constexpr int kPhases = 5;
const char* const kPhaseNames[kPhases] = {"parse", "record -> document", "document -> file text", "free", "write"};

void timePhases(const std::string& text, const std::string& outPath, double (&best)[kPhases]) {
  namespace o = kestrune::oudia;
  double seconds[kPhases];
  auto t0 = Clock::now();
  auto lap = [&t0](double& into) {
    const auto now = Clock::now();
    into = std::chrono::duration<double>(now - t0).count();
    t0 = now;
  };
  // Into an arena of its own, as the program reads a record file.
  std::optional<json::value> record;
  record.emplace(kestrune::json::parse(text, json::make_shared_resource<json::monotonic_resource>()));
  lap(seconds[0]);
  const json::object options{{"comment", json::array{"{", "}"}}};
  std::shared_ptr<o::OudBox> root = o::buildDocument(record->as_object(), options);
  lap(seconds[1]);
  std::string bytes;
  bytes.reserve(o::BOM_FOR_UTF8.size() + o::oudSizeEstimate(*root));
  bytes = o::BOM_FOR_UTF8;
  o::appendOud(bytes, *root, 2, "\r\n");
  lap(seconds[2]);
  root.reset();
  record.reset();
  lap(seconds[3]);
  {
    std::ofstream f(outPath, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  lap(seconds[4]);
  for (int i = 0; i < kPhases; ++i) best[i] = std::min(best[i], seconds[i]);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool keep = false;
  std::string program = KESTRUNE_PROGRAM;
  std::string parser = KESTRUNE_PARSE_PROGRAM;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep")
      keep = true;
    else if (a == "--kestrune" && i + 1 < argc)
      program = argv[++i];
    else if (a == "--parser" && i + 1 < argc)
      parser = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--keep] [--kestrune PATH] [--parser PATH]\n", argv[0]);
      return 2;
    }
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestrune-convert-bench-" + std::to_string(getpid()));
  const std::filesystem::path outDir = dir / "out";
  std::filesystem::create_directories(outDir);
  const std::string recordPath = (dir / "record.json").string();
  const double inputMiB = prepareRecord(recordPath);
  if (inputMiB < 0) return 1;

  // The two processes taken in turn, so that a changing machine load favours neither.
  ProcessRun parse{1e9, 0}, convert{1e9, 0};
  for (int r = 0; r < runs; ++r) {
    const ProcessRun p = runProcess({parser, recordPath});
    std::filesystem::remove_all(outDir);
    std::filesystem::create_directories(outDir);
    const ProcessRun c =
        runProcess({program, "--dir", outDir.string(), "convert", recordPath, "--output", "OuDiaSecond"});
    parse = {std::min(parse.seconds, p.seconds), std::max(parse.peakKiB, p.peakKiB)};
    convert = {std::min(convert.seconds, c.seconds), std::max(convert.peakKiB, c.peakKiB)};
  }
  const double timeRatio = convert.seconds / parse.seconds;
  const double memoryRatio = convert.peakMiB() / inputMiB;
  std::printf("best of %d rounds (the two processes taken in turn); peak memory is the largest of the rounds\n", runs);
  std::printf("%-44s %8.3f s            peak RSS %7.1f MiB = %5.2fx input\n", "bare parse (bench_parse_record)",
              parse.seconds, parse.peakMiB(), parse.peakMiB() / inputMiB);
  std::printf("%-44s %8.3f s = %5.2fx  peak RSS %7.1f MiB = %5.2fx input\n", "kestrune convert --output OuDiaSecond",
              convert.seconds, timeRatio, convert.peakMiB(), memoryRatio);
  std::printf("time vs bare parse:   %5.2fx (target <= 1.5x: %s)\n", timeRatio, timeRatio <= 1.5 ? "met" : "NOT met");
  std::printf("peak memory vs input: %5.2fx (target <= 8x: %s)\n", memoryRatio, memoryRatio <= 8 ? "met" : "NOT met");

  const std::string text = readFile(recordPath);
  double best[kPhases];
  std::fill(std::begin(best), std::end(best), 1e9);
  for (int r = 0; r < runs; ++r) timePhases(text, (dir / "phases.oud2").string(), best);
  std::printf("phases of one conversion to OuDiaSecond in this process (best of %d):\n", runs);
  double total = 0;
  for (int i = 0; i < kPhases; ++i) {
    std::printf("  %-20s %8.3f s\n", kPhaseNames[i], best[i]);
    total += best[i];
  }
  std::printf("  %-20s %8.3f s\n", "sum", total);
  if (!keep) std::filesystem::remove_all(dir);
  return 0;
}
