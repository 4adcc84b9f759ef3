// Reading a large editor file for its summary and its display text: `kestrune inspect --summary`
// and plain `kestrune inspect` of an editor file (about 18 MB, OuDiaSecond with a mark and CR LF,
// generated in a temporary folder)
// against bench_naive_oud_read, a whole process that reads the file, splits it into lines and
// builds a tree of nodes holding each key and value as a std::string. Each of the three processes
// is run in turn for several rounds; it prints the best time of each, each one's peak resident
// memory (from wait4) against the file's size, the ratios with their targets (summary time at most
// 2x the naive reader, summary memory at most 5x the file, plain inspect memory at most 5x the file
// whatever the size of its output), and the best time of each phase of one reading done here in
// this process (read, decode, text -> tree, display text, free).
// Usage: bench_summary_read [--runs N] [--keep] [--trains N] [--kestrune PATH] [--naive PATH]
#include "editor_file.h"
#include "oudia/display_text.h"
#include "oudia/oud_file.h"
#include "oudia/oud_text.h"
#include "platform/atomic_file.h"
#include "process_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace kestrune::bench;
namespace o = kestrune::oudia;

// Writes the file in a child process: a process started later inherits the peak memory of this
// one (the kernel carries it across fork and exec), which must stay small.
bool writeEditorFile(const std::string& path, int trains) {
  if (const pid_t pid = fork(); pid == 0) {
    std::ofstream(path, std::ios::binary) << editorFile(trains);
    std::_Exit(0);
  } else {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
}

const std::vector<const char*> kPhaseNames = {"read", "decode", "text -> tree", "display text", "free"};

// A stream that throws its output away, so that the display phase measures making the text only.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void timePhases(const std::string& path, std::vector<double>& best) {
  Laps laps(kPhaseNames.size());
  std::string bytes = kestrune::files::readFile(path, kestrune::files::kRecordFileLimit, "bench");
  laps.lap(0);
  std::string text = o::decodeOudBytes(std::move(bytes));
  laps.lap(1);
  auto root = o::fromOud(std::move(text));
  laps.lap(2);
  NullBuffer nothing;
  std::ostream out(&nothing);
  o::writeDisplayText(out, *root);
  out << '\n';
  laps.lap(3);
  root.reset();
  laps.lap(4);
  laps.keepBest(best);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.values = {{"trains", "57000"}, {"kestrune", KESTRUNE_PROGRAM}, {"naive", KESTRUNE_NAIVE_PROGRAM}};
  if (!readOptions(argc, argv, options)) return 2;
  const int runs = options.runs;
  const int trains = std::max(2, std::atoi(options.values["trains"].c_str()));
  const std::string program = options.values["kestrune"], naive = options.values["naive"];
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestrune-inspect-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "large.oud2").string();
  if (!writeEditorFile(path, trains)) {
    std::fprintf(stderr, "cannot write the file\n");
    return 1;
  }
  const double fileMiB = double(std::filesystem::file_size(path)) / (1 << 20);
  std::printf("editor file: %d trains, %.1f MB (%s)\n", trains, fileMiB * (1 << 20) / 1e6, path.c_str());

  ProcessRun floor{1e9, 0}, summary{1e9, 0}, display{1e9, 0};
  auto keepBest = [](ProcessRun& into, const ProcessRun& r) {
    into = {std::min(into.seconds, r.seconds), std::max(into.peakKiB, r.peakKiB)};
  };
  for (int r = 0; r < runs; ++r) {
    keepBest(floor, runProcess({naive, path}));
    keepBest(summary, runProcess({program, "inspect", "--summary", path}));
    keepBest(display, runProcess({program, "inspect", path}));
  }
  auto row = [&](const char* name, const ProcessRun& r) {
    std::printf("%-34s %8.3f s = %5.2fx  peak RSS %7.1f MiB = %5.2fx file\n", name, r.seconds,
                r.seconds / floor.seconds, r.peakMiB(), r.peakMiB() / fileMiB);
  };
  std::printf("best of %d rounds (the processes taken in turn); peak memory is the largest of the rounds\n", runs);
  row("naive reader (bench_naive_oud_read)", floor);
  row("kestrune inspect --summary", summary);
  row("kestrune inspect", display);
  const double summaryTime = summary.seconds / floor.seconds;
  const double summaryMemory = summary.peakMiB() / fileMiB;
  const double displayMemory = display.peakMiB() / fileMiB;
  std::printf("inspect --summary time vs naive reader: %5.2fx (target <= 2x: %s)\n", summaryTime,
              summaryTime <= 2 ? "met" : "NOT met");
  std::printf("inspect --summary peak memory vs file:  %5.2fx (target <= 5x: %s)\n", summaryMemory,
              summaryMemory <= 5 ? "met" : "NOT met");
  std::printf("inspect peak memory vs file:            %5.2fx (target <= 5x: %s)\n", displayMemory,
              displayMemory <= 5 ? "met" : "NOT met");
  std::fflush(stdout);

  std::vector<double> best;
  for (int r = 0; r < runs; ++r) timePhases(path, best);
  printPhases("phases of one reading and display in this process", runs, kPhaseNames, best);
  if (!options.keep) std::filesystem::remove_all(dir);
  return 0;
}
