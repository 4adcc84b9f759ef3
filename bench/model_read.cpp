// Reading a record into the typed model against a bare simdjson DOM parse of the same file.
//
// Generates the large record of the conversion benchmark (compact JSON, about 20 MB) in a temporary
// folder and runs two whole processes on it, this program in each of two roles, taken in turn for
// several rounds:
//   --model FILE     reads the file and parses it into model::TrainData (the record's reader);
//   --simdjson FILE  simdjson::dom::parser::load of the file, and nothing more.
// It prints the best time of each, their ratio, each process's peak resident memory (from wait4)
// against the input's size, and the best time of the reader alone in this process (text in
// memory) and of writing the model back as JSON text. The whole conversion is to take at most 2
// times the bare parse and 3 times the input in memory, so the reader should stay well below.
// Usage: bench_model_read [--runs N] [--keep]
#include "bare_parse.h"
#include "model/json_form.h"
#include "record_bench.h"

#include <algorithm>

namespace {

using namespace kestrune::bench;
namespace model = kestrune::model;

int readWithModel(const char* path) {
  const std::string text = readFile(path);
  const model::TrainData data = model::read(text);
  std::size_t stops = 0;
  for (const model::Dia& dia : data.dias)
    for (const model::Train& train : dia.trains) stops += train.timetable.size();
  std::printf("%zu stops\n", stops);
  return 0;
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--model") return readWithModel(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--simdjson") return parseWithSimdjson(argv[2]);
  int runs = 5;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--keep] | --model FILE | --simdjson FILE\n", argv[0]);
      return 2;
    }
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestrune-model-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string recordPath = (dir / "record.json").string();
  const double inputMiB = prepareRecord(recordPath);
  if (inputMiB < 0) return 1;

  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  ProcessRun bare{1e9, 0}, reader{1e9, 0};
  for (int r = 0; r < runs; ++r) {
    const ProcessRun p = runProcess({self, "--simdjson", recordPath});
    const ProcessRun m = runProcess({self, "--model", recordPath});
    bare = {std::min(bare.seconds, p.seconds), std::max(bare.peakKiB, p.peakKiB)};
    reader = {std::min(reader.seconds, m.seconds), std::max(reader.peakKiB, m.peakKiB)};
  }
  const double timeRatio = reader.seconds / bare.seconds;
  const double memoryRatio = reader.peakMiB() / inputMiB;
  std::printf("best of %d rounds (the two processes taken in turn); peak memory is the largest of the rounds\n", runs);
  std::printf("%-34s %8.3f s            peak RSS %7.1f MiB = %5.2fx input\n", "simdjson dom::parser::load",
              bare.seconds, bare.peakMiB(), bare.peakMiB() / inputMiB);
  std::printf("%-34s %8.3f s = %5.2fx  peak RSS %7.1f MiB = %5.2fx input\n", "read file + model::read", reader.seconds,
              timeRatio, reader.peakMiB(), memoryRatio);
  std::printf("reader vs bare parse:  %5.2fx (the whole conversion's target: <= 2x)\n", timeRatio);
  std::printf("reader memory / input: %5.2fx (the whole conversion's target: <= 3x)\n", memoryRatio);

  const std::string text = readFile(recordPath);
  double readBest = 1e9, writeBest = 1e9;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    const model::TrainData data = model::read(text);
    readBest = std::min(readBest, seconds(t0));
    t0 = Clock::now();
    const std::string out = model::write(data);
    writeBest = std::min(writeBest, seconds(t0));
    if (out.size() < text.size()) std::printf("unexpected: written text shorter than the compact input\n");
  }
  std::printf("in this process (best of %d): model::read %.3f s, model::write %.3f s\n", runs, readBest, writeBest);
  if (!keep) std::filesystem::remove_all(dir);
  return 0;
}
