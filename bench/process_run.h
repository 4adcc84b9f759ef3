#pragma once
// What the process benchmarks share: a whole process run with its wall time and peak resident
// memory, their command-line options, and the table of a run's phases.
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
#include <map>
#include <string>
#include <vector>

namespace kestrune::bench {

using Clock = std::chrono::steady_clock;

struct ProcessRun {
  double seconds = 0;
  long peakKiB = 0;

  double peakMiB() const { return static_cast<double>(peakKiB) / 1024.0; }
};

// Runs `argv` as a child process with its output thrown away; its wall time and peak memory.
inline ProcessRun runProcess(const std::vector<std::string>& argv) {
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

// The options of a benchmark: --runs N, --keep, and "--NAME VALUE" for each name in `values`
// (given their defaults). False, after printing the usage, for anything else.
struct Options {
  int runs = 3;
  bool keep = false;
  std::map<std::string, std::string> values;
};

inline bool readOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto named = a.size() > 2 ? options.values.find(a.substr(2)) : options.values.end();
    if (a == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keep") {
      options.keep = true;
    } else if (a.starts_with("--") && named != options.values.end() && i + 1 < argc) {
      named->second = argv[++i];
    } else {
      std::string usage = "usage: " + std::string(argv[0]) + " [--runs N] [--keep]";
      for (const auto& [name, value] : options.values) usage += " [--" + name + " " + value + "]";
      std::fprintf(stderr, "%s\n", usage.c_str());
      return false;
    }
  }
  return true;
}

// Times the phases of one run: each lap() the time since the previous one.
class Laps {
 public:
  explicit Laps(size_t phases) : seconds_(phases, 0) {}
  void lap(size_t phase) {
    const auto now = Clock::now();
    seconds_[phase] = std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }
  // Keeps the best time of each phase in `best` (filled with large numbers at first).
  void keepBest(std::vector<double>& best) const {
    best.resize(seconds_.size(), 1e9);
    for (size_t i = 0; i < seconds_.size(); ++i) best[i] = std::min(best[i], seconds_[i]);
  }

 private:
  std::vector<double> seconds_;
  Clock::time_point last_ = Clock::now();
};

inline void printPhases(const char* title, int runs, const std::vector<const char*>& names,
                        const std::vector<double>& best) {
  std::printf("%s (best of %d):\n", title, runs);
  double total = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    std::printf("  %-22s %8.3f s\n", names[i], best[i]);
    total += best[i];
  }
  std::printf("  %-22s %8.3f s\n", "sum", total);
}

}  // namespace kestrune::bench
