// Record-to-OuDia conversion benchmark.
//
// Generates a large valid TrainData record (80 stations, 3000 trains in 3 dias, platforms, trains
// from and to outer terminals, type changes), writes it to a temporary file and reports, each
// measured in a fresh child process so that its peak memory is its own:
//   - parse only: the record's JSON text parsed into a tree;
//   - whole conversion to OuDiaSecond and to OuDia: parse, convert, render, encode, write a file;
//   - the ratio of each whole conversion to the parse-only time, and each child's peak resident
//     memory against the input size.
// Times are the best of several runs. Usage: bench_convert_bench [--runs N] [--keep] [--phases]
// (--phases: the time of each step of one conversion instead).
#include "common/encoding.h"
#include "common/json_text.h"
#include "oudia/assembly.h"
#include "oudia/json_to_oudia.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"
#include "oudia/station_table.h"
#include "oudia/train_split.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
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

// Writes the record as JSON text in the record layout (tabs), without building a tree.
std::string generateRecord() {
  std::string out;
  out.reserve(40 << 20);
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  out += "{\n\t\"railwayData\": {\n\t\t\"name\": \"ベンチ線\",\n\t\t\"ascendingDirectionName\": \"下り\",\n"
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
        out += std::string("\t\t\t\t\t\t\"type\": ") + (type ? q(type) : "null") + ",\n";
        out += "\t\t\t\t\t\t\"destination\": " + q(destination) + ",\n";
        out += "\t\t\t\t\t\t\"note\": []\n\t\t\t\t\t}";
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

// `prefix` followed by the text with every LF written as CR LF.
std::string toCrLf(const std::string& text, std::string_view prefix = {}) {
  std::string out(prefix);
  out.reserve(prefix.size() + text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Time of each step of one conversion to OuDiaSecond, for finding what stands in the way.
void phases(const std::string& text) {
  namespace o = kestrune::oudia;
  auto t0 = Clock::now();
  auto lap = [&t0](const char* label) {
    const auto now = Clock::now();
    std::printf("  %-22s %8.3f s\n", label, std::chrono::duration<double>(now - t0).count());
    t0 = now;
  };
  json::value record = kestrune::json::parse(text);
  lap("parse");
  json::object& r = record.as_object();
  const o::ConvertOptions options = o::parseOptions(json::object{{"comment", json::array{"{", "}"}}});
  o::StationTable table = o::buildStationTable(r.at("stations").as_array(), r.at("trains").as_object());
  lap("station table");
  const o::TypeList types = o::buildTypeList(r.at("types").as_object());
  const auto dias = o::splitTrains(r.at("trains").as_object(), table, types, true);
  lap("types and splitting");
  o::applyDirectionNames(table, r.at("railwayData").as_object());
  std::shared_ptr<o::OudBox> root;
  {
    json::monotonic_resource arena;
    const json::object map = o::buildDocumentMap(r.at("railwayData").as_object(), table, types, dias, options, &arena);
    lap("map form");
    root = o::fromDict(map);
    lap("fromDict");
  }
  lap("map form released");
  const std::string out = o::toOud(*root, 2);
  lap("toOud (version 2)");
  const std::string v1 = o::toOud(*root, 1);
  lap("toOud (version 1)");
  const std::string sjis = kestrune::encoding::utf8ToShiftJis(v1);
  lap("Shift_JIS encoding");
  const std::string crlf = toCrLf(out);
  lap("CR LF");
}

// One parse ("parse") or whole conversion ("oud2", "oud") of the record text; its time in seconds.
double runOnce(const std::string& mode, const std::string& text, const std::string& outDir) {
  const json::object options{{"comment", json::array{"{", "}"}}};
  const auto start = Clock::now();
  json::value record = kestrune::json::parse(text);
  if (mode != "parse") {
    const int version = mode == "oud2" ? 2 : 1;
    std::string out = kestrune::oudia::convertToOudText(record.as_object(), options, version);
    const std::string bytes =
        version == 2 ? toCrLf(out, "\xEF\xBB\xBF") : toCrLf(kestrune::encoding::utf8ToShiftJis(out));
    out = std::string();
    std::ofstream f(outDir + "/bench." + mode, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    f.close();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A child process: "times" runs the three measurements in turn, `runs` rounds, and prints the best
// time of each (taking them in turn keeps a changing machine load from favouring one); any other
// mode runs that measurement once, for its peak memory.
int child(const std::string& mode, const std::string& recordPath, const std::string& outDir, int runs) {
  const std::string text = readFile(recordPath);
  if (mode == "phases") {
    phases(text);
    return 0;
  }
  if (mode != "times") {
    std::cout << runOnce(mode, text, outDir) << std::endl;
    return 0;
  }
  double best[3] = {1e9, 1e9, 1e9};
  const char* modes[3] = {"parse", "oud2", "oud"};
  for (int r = 0; r < runs; ++r)
    for (int m = 0; m < 3; ++m) best[m] = std::min(best[m], runOnce(modes[m], text, outDir));
  std::cout << best[0] << " " << best[1] << " " << best[2] << std::endl;
  return 0;
}

struct Result {
  std::string output;
  long peakKiB = 0;
};

Result runChild(const char* self, const std::string& mode, const std::string& recordPath, const std::string& dir,
                int runs) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    const std::string runsText = std::to_string(runs);
    execl(self, self, "--child", mode.c_str(), recordPath.c_str(), dir.c_str(), runsText.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string output;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) output.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "child " << mode << " failed: " << output << std::endl;
    std::exit(1);
  }
  return {output, usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--child") {
    if (argc != 6) return 2;
    try {
      return child(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    } catch (const std::exception& e) {
      std::cout << e.what() << std::endl;
      return 1;
    }
  }
  int runs = 5;
  bool keep = false;
  bool phasesOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep") keep = true;
    else if (a == "--phases") phasesOnly = true;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestrune-convert-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string recordPath = (dir / "record.json").string();
  {
    const std::string record = generateRecord();
    std::ofstream(recordPath, std::ios::binary) << record;
  }
  const double inputMiB = double(std::filesystem::file_size(recordPath)) / (1 << 20);
  std::printf("record: %d stations, %d trains in 3 dias, %.1f MiB (%s)\n", kStations, 3 * kTrainsPerDia, inputMiB,
              recordPath.c_str());

  if (phasesOnly) {
    std::printf("steps of one conversion:\n");
    std::fflush(stdout);
    const std::string text = readFile(recordPath);
    for (int r = 0; r < runs; ++r) {
      std::printf("run %d\n", r + 1);
      phases(text);
    }
    if (!keep) std::filesystem::remove_all(dir);
    return 0;
  }
  const std::string output = runChild(argv[0], "times", recordPath, dir.string(), runs).output;
  double seconds[3];
  std::istringstream(output) >> seconds[0] >> seconds[1] >> seconds[2];
  const long peak[3] = {runChild(argv[0], "parse", recordPath, dir.string(), 1).peakKiB,
                        runChild(argv[0], "oud2", recordPath, dir.string(), 1).peakKiB,
                        runChild(argv[0], "oud", recordPath, dir.string(), 1).peakKiB};
  const char* labels[3] = {"parse only", "whole conversion to OuDiaSecond", "whole conversion to OuDia"};
  std::printf("best of %d rounds (the three taken in turn); peak memory of one run in its own process\n", runs);
  for (int m = 0; m < 3; ++m)
    std::printf("%-34s %8.3f s  %6.2fx parse   peak RSS %7.1f MiB = %5.2fx input\n", labels[m], seconds[m],
                seconds[m] / seconds[0], peak[m] / 1024.0, peak[m] / 1024.0 / inputMiB);
  std::printf("targets: OuDiaSecond <= 3x parse (%s), peak memory < 8x input (%s)\n",
              seconds[1] <= 3 * seconds[0] ? "met" : "NOT met",
              std::max(peak[1], peak[2]) / 1024.0 < 8 * inputMiB ? "met" : "NOT met");
  if (!keep) std::filesystem::remove_all(dir);
  return 0;
}
