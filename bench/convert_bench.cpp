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
#include "common/json_text.h"
#include "oudia/json_to_oudia.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

constexpr int kStations = 80;
constexpr int kTrainsPerDia = 1000;
const char* const kDias[] = {"平日", "土曜", "休日"};

std::string stationName(int i) {
  static const char* const parts[] = {"東", "西", "南", "北", "中", "新", "本", "上", "下", "大"};
  return std::string(parts[i % 10]) + parts[(i / 10) % 10] + "町" + std::to_string(i);
}

std::string timeText(int minutes) {
  minutes %= 24 * 60;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
  return buf;
}

// Writes the record as JSON text in the record layout (tabs).
std::string generateRecord() {
  std::string out;
  out.reserve(40 << 20);
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  out +=
      "{\n\t\"railwayData\": {\n\t\t\"name\": \"ベンチ線\",\n\t\t\"ascendingDirectionName\": \"下り\",\n"
      "\t\t\"descendingDirectionName\": \"上り\",\n\t\t\"created\": \"20201017\"\n\t},\n\t\"stations\": [\n";
  for (int i = 0; i < kStations; ++i)
    out += "\t\t{\n\t\t\t\"name\": " + q(stationName(i)) + "\n\t\t}" + (i + 1 < kStations ? ",\n" : "\n");
  out += "\t],\n\t\"trains\": {\n";
  unsigned seed = 12345;
  auto rnd = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int d = 0; d < 3; ++d) {
    out += std::string("\t\t\"") + kDias[d] + "\": {\n";
    for (int t = 0; t < kTrainsPerDia; ++t) {
      const bool up = t % 2 == 1;
      const std::string number = std::to_string(100 + t) + (up ? "M" : "K");
      const bool fromOuter = t % 5 == 0;
      const bool toOuter = t % 7 == 0;
      const bool rapid = t % 3 == 0;
      const bool typeChange = t % 4 == 0;
      int first = fromOuter ? 5 + int(rnd(10)) : int(rnd(6));
      int last = kStations - 1 - int(rnd(6));
      if (toOuter) last = kStations - 6 - int(rnd(10));
      // Stops in running order: line positions, counted from the far end for UP trains.
      std::vector<int> positions;
      for (int p = first; p <= last; ++p)
        if (!rapid || p % 3 == 0 || p == first || p == last) positions.push_back(up ? kStations - 1 - p : p);
      const char* direction = up ? "UP" : "DN";
      const std::string destination = toOuter ? "外" + std::to_string(t % 3) : stationName(positions.back());
      out += "\t\t\t\"" + number + ":x-y:0\": {\n";
      out += "\t\t\t\t\"url\": \"https://example.invalid/train/" + number + "\",\n";
      out += "\t\t\t\t\"number\": " + q(number) + ",\n\t\t\t\t\"origin\": \"x\",\n";
      out += "\t\t\t\t\"destination\": " + q(destination) + ",\n\t\t\t\t\"via\": null,\n";
      out += std::string("\t\t\t\t\"type\": \"") + (rapid ? "快速" : "普通") + "\",\n";
      out += "\t\t\t\t\"name\": [\n\t\t\t\t\t\"\",\n\t\t\t\t\t0\n\t\t\t\t],\n\t\t\t\t\"distance\": 0,\n";
      out += "\t\t\t\t\"direction\": null,\n\t\t\t\t\"fareType\": null,\n\t\t\t\t\"note\": [],\n";
      out += "\t\t\t\t\"timetable\": [\n";
      int clock = 5 * 60 + t % (18 * 60);
      bool firstStop = true;
      auto stop = [&](const std::string& name, const char* dir, const std::string& arr, const std::string& dep,
                      const std::string& platform, const char* type) {
        if (!firstStop) out += ",\n";
        firstStop = false;
        out += "\t\t\t\t\t{\n\t\t\t\t\t\t\"name\": " + q(name) + ",\n";
        out += std::string("\t\t\t\t\t\t\"direction\": ") + (dir ? q(dir) : "null") + ",\n";
        out += "\t\t\t\t\t\t\"arr\": " + (arr.empty() ? "null" : q(arr)) + ",\n";
        out += "\t\t\t\t\t\t\"dep\": " + (dep.empty() ? "null" : q(dep)) + ",\n";
        out += "\t\t\t\t\t\t\"platform\": " + q(platform) + ",\n";
        out += "\t\t\t\t\t\t\"number\": " + q(number) + ",\n";
        out += std::string("\t\t\t\t\t\t\"type\": ") + (type ? q(type) : "null") + "\n\t\t\t\t\t}";
      };
      if (fromOuter) {
        stop("外" + std::to_string(t % 4), nullptr, "", timeText(clock), "", rapid ? "快速" : "普通");
        clock += 12;
      }
      for (size_t k = 0; k < positions.size(); ++k) {
        const bool firstOn = k == 0 && !fromOuter;
        const bool lastOn = k + 1 == positions.size() && !toOuter;
        const char* type = rapid ? "快速" : "普通";
        if (typeChange && k >= positions.size() / 2) type = rapid ? "普通" : "準急";
        if (k % 9 == 4) type = nullptr;  // filled in from the stops before it
        const std::string platform = rnd(4) == 0 ? "" : std::to_string(1 + rnd(4)) + "番線";
        stop(stationName(positions[k]), direction, firstOn ? "" : timeText(clock), lastOn ? "" : timeText(clock + 1),
             platform, type);
        clock += 3;
      }
      if (toOuter) stop(destination, nullptr, timeText(clock + 10), "", "", rapid ? "快速" : "普通");
      out += "\n\t\t\t\t]\n\t\t\t}";
      out += t + 1 < kTrainsPerDia ? ",\n" : "\n";
    }
    out += d < 2 ? "\t\t},\n" : "\t\t}\n";
  }
  out += "\t},\n\t\"types\": {\n";
  const char* types[][3] = {{"普通", "普", "#000000"}, {"快速", "快", "#FF8000"}, {"準急", "準", "#0080C0"}};
  for (int i = 0; i < 3; ++i)
    out += std::string("\t\t\"") + types[i][0] + "\": {\n\t\t\t\"short\": \"" + types[i][1] +
           "\",\n\t\t\t\"colorCode\": \"" + types[i][2] + "\"\n\t\t}" + (i < 2 ? ",\n" : "\n");
  out += "\t}\n}";
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

struct ProcessRun {
  double seconds = 0;
  long peakKiB = 0;
};

// Runs `argv` as a child process with its output thrown away; its wall time and peak memory.
ProcessRun runProcess(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(rc));
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0], status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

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
  // The record is made in a child process of its own: a process started later inherits the peak
  // memory of this one (the kernel carries it across fork and exec), which must stay small.
  if (const pid_t pid = fork(); pid == 0) {
    // Written compactly, as a record handed over by another program would be.
    const std::string record = boost::json::serialize(kestrune::json::parse(generateRecord()));
    std::ofstream(recordPath, std::ios::binary) << record;
    std::_Exit(0);
  } else {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "cannot write the record\n");
      return 1;
    }
  }
  const double inputMiB = double(std::filesystem::file_size(recordPath)) / (1 << 20);
  std::printf("record: %d stations, %d trains in 3 dias, %.1f MB (%s)\n", kStations, 3 * kTrainsPerDia,
              double(std::filesystem::file_size(recordPath)) / 1e6, recordPath.c_str());
  std::fflush(stdout);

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
  const double memoryRatio = convert.peakKiB / 1024.0 / inputMiB;
  std::printf("best of %d rounds (the two processes taken in turn); peak memory is the largest of the rounds\n", runs);
  std::printf("%-44s %8.3f s            peak RSS %7.1f MiB = %5.2fx input\n", "bare parse (bench_parse_record)",
              parse.seconds, parse.peakKiB / 1024.0, parse.peakKiB / 1024.0 / inputMiB);
  std::printf("%-44s %8.3f s = %5.2fx  peak RSS %7.1f MiB = %5.2fx input\n", "kestrune convert --output OuDiaSecond",
              convert.seconds, timeRatio, convert.peakKiB / 1024.0, memoryRatio);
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
