#pragma once
// What the record benchmarks share: a large valid TrainData record (80 stations, 3000 trains in 3
// dias, platforms, trains from and to outer terminals, type changes), written to a file by a child
// process.
#include "process_run.h"
#include "read_whole.h"
#include "text/json_text.h"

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
#include <string>
#include <vector>

namespace kestrune::bench {

inline constexpr int kStations = 80;
inline constexpr int kTrainsPerDia = 1000;
inline const char* const kDias[] = {"平日", "土曜", "休日"};

inline std::string stationName(int i) {
  static const char* const parts[] = {"東", "西", "南", "北", "中", "新", "本", "上", "下", "大"};
  return std::string(parts[i % 10]) + parts[(i / 10) % 10] + "町" + std::to_string(i);
}

inline std::string timeText(int minutes) {
  minutes %= 24 * 60;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
  return buf;
}

inline std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The generator's numbers below n: the same sequence on every run.
class Numbers {
 public:
  unsigned operator()(unsigned n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) % n;
  }

 private:
  unsigned seed_ = 12345;
};

// Appends a train's stops, one map each, with commas between them.
class StopWriter {
 public:
  StopWriter(std::string& out, const std::string& number) : out_(out), number_(number) {}
  void operator()(const std::string& name, const char* dir, const std::string& arr, const std::string& dep,
                  const std::string& platform, const char* type) {
    if (!first_) out_ += ",\n";
    first_ = false;
    out_ += "\t\t\t\t\t{\n\t\t\t\t\t\t\"name\": " + quoted(name) + ",\n";
    out_ += std::string("\t\t\t\t\t\t\"direction\": ") + (dir ? quoted(dir) : "null") + ",\n";
    out_ += "\t\t\t\t\t\t\"arr\": " + (arr.empty() ? "null" : quoted(arr)) + ",\n";
    out_ += "\t\t\t\t\t\t\"dep\": " + (dep.empty() ? "null" : quoted(dep)) + ",\n";
    out_ += "\t\t\t\t\t\t\"platform\": " + quoted(platform) + ",\n";
    out_ += "\t\t\t\t\t\t\"number\": " + quoted(number_) + ",\n";
    out_ += std::string("\t\t\t\t\t\t\"type\": ") + (type ? quoted(type) : "null") + "\n\t\t\t\t\t}";
  }

 private:
  std::string& out_;
  const std::string& number_;
  bool first_ = true;
};

// Appends the dia's train `t` (up or down, from or to an outer terminal, rapid, changing its type
// halfway: each in a pattern of its own) as a member of the dia's map, without the comma after it.
inline void appendTrain(std::string& out, int t, Numbers& rnd) {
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
  out += "\t\t\t\t\"number\": " + quoted(number) + ",\n\t\t\t\t\"origin\": \"x\",\n";
  out += "\t\t\t\t\"destination\": " + quoted(destination) + ",\n\t\t\t\t\"via\": null,\n";
  out += std::string("\t\t\t\t\"type\": \"") + (rapid ? "快速" : "普通") + "\",\n";
  out += "\t\t\t\t\"name\": [\n\t\t\t\t\t\"\",\n\t\t\t\t\t0\n\t\t\t\t],\n\t\t\t\t\"distance\": 0,\n";
  out += "\t\t\t\t\"direction\": null,\n\t\t\t\t\"fareType\": null,\n\t\t\t\t\"note\": [],\n";
  out += "\t\t\t\t\"timetable\": [\n";
  int clock = 5 * 60 + t % (18 * 60);
  StopWriter stop(out, number);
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
}

// Writes the record as JSON text in the record layout (tabs).
inline std::string generateRecord() {
  std::string out;
  out.reserve(40 << 20);
  out +=
      "{\n\t\"railwayData\": {\n\t\t\"name\": \"ベンチ線\",\n\t\t\"ascendingDirectionName\": \"下り\",\n"
      "\t\t\"descendingDirectionName\": \"上り\",\n\t\t\"created\": \"20201017\"\n\t},\n\t\"stations\": [\n";
  for (int i = 0; i < kStations; ++i)
    out += "\t\t{\n\t\t\t\"name\": " + quoted(stationName(i)) + "\n\t\t}" + (i + 1 < kStations ? ",\n" : "\n");
  out += "\t],\n\t\"trains\": {\n";
  Numbers rnd;
  for (int d = 0; d < 3; ++d) {
    out += std::string("\t\t\"") + kDias[d] + "\": {\n";
    for (int t = 0; t < kTrainsPerDia; ++t) {
      appendTrain(out, t, rnd);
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

// The whole file in one read, as the program reads a record (empty when it cannot be read).
inline std::string readFile(const std::string& path) {
  std::string text;
  if (!readWhole(path.c_str(), text)) text.clear();
  return text;
}

// Writes the generated record compactly, as a record handed over by another program would be, in
// a child process of its own: a process started later inherits the peak memory of this one (the
// kernel carries it across fork and exec), which must stay small. False when that failed.
inline bool writeRecordFile(const std::string& path) {
  if (const pid_t pid = fork(); pid == 0) {
    const std::string record = boost::json::serialize(kestrune::json::parse(generateRecord()));
    std::ofstream(path, std::ios::binary) << record;
    std::_Exit(0);
  } else {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
}

// Writes the record to `path` and prints what it holds; its size in MiB, or a negative number when
// it could not be written.
inline double prepareRecord(const std::string& path) {
  if (!writeRecordFile(path)) {
    std::fprintf(stderr, "cannot write the record\n");
    return -1;
  }
  const auto bytes = double(std::filesystem::file_size(path));
  std::printf("record: %d stations, %d trains in 3 dias, %.1f MB (%s)\n", kStations, 3 * kTrainsPerDia, bytes / 1e6,
              path.c_str());
  std::fflush(stdout);
  return bytes / (1 << 20);
}

}  // namespace kestrune::bench
