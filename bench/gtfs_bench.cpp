// GTFS source benchmark.
//
// Generates two feeds in a temporary folder, of 500,000 and 1,000,000 stop_times rows (lines of
// 2,500 trips of 40 stops each: 2,000 on weekdays, 500 on holidays), and measures two whole
// processes on each, each taken in turn for several rounds:
//   - this program with --load: gtfs::load of one line on a weekday (2,000 trips, 80,000 of the
//     rows kept) into its record;
//   - this program with --bare: every row of every file of the feed read with libcsv and nothing
//     kept (the bare CSV read the source cannot do without).
// It prints the best time of each, their ratio against the target (at most 2), each process's
// peak resident memory against the target (under 100 MB for the load), and the ratio of each
// between the two sizes (2 for a cost linear in the feed's size), and what the rows added cost.
// The machine may be busy: each figure is the best of N rounds (9 unless --runs says).
// Usage: bench_gtfs_bench [--runs N] [--keep]
#include "common/progress.h"
#include "process_run.h"
#include "sources/gtfs/feed.h"
#include "sources/gtfs/gtfs.h"

#include <csv.h>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using namespace kestrune::bench;
namespace gtfs = kestrune::gtfs;

constexpr int kTripsPerLine = 2500;
constexpr int kWeekdayTrips = 2000;
constexpr int kStopsPerTrip = 40;
constexpr const char* kDate = "20240415";  // a Monday

std::string clock(int seconds) {
  return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// A feed of `lines` lines, each of two routes under one jp_parent_route_id, written row by row.
void writeFeed(const std::filesystem::path& folder, int lines) {
  std::filesystem::create_directories(folder);
  std::ofstream stops(folder / "stops.txt"), routes(folder / "routes.txt"), trips(folder / "trips.txt"),
      times(folder / "stop_times.txt"), calendar(folder / "calendar.txt");
  stops << "stop_id,stop_name,stop_lat,stop_lon,parent_station,platform_code\n";
  routes << "route_id,agency_id,route_short_name,route_long_name,route_type,route_color,jp_parent_route_id\n";
  trips << "route_id,service_id,trip_id,trip_headsign,direction_id\n";
  times << "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type,drop_off_type\n";
  calendar << "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
           << "WD,1,1,1,1,1,0,0,20240101,20241231\nHO,0,0,0,0,0,1,1,20240101,20241231\n";
  for (int l = 0; l < lines; ++l) {
    for (int s = 0; s < kStopsPerTrip; ++s)
      stops << fmt::format("L{}S{},\"路線{} 停留所{}\",35.{},139.{},,{}\n", l, s, l, s, s, l, s % 2 + 1);
    routes << fmt::format("L{}R0,A,快速,路線{},3,,L{}\nL{}R1,A,,路線{} 各停,3,,L{}\n", l, l, l, l, l, l);
    for (int t = 0; t < kTripsPerLine; ++t) {
      const bool up = t % 2 == 1;
      trips << fmt::format("L{}R{},{},L{}T{},終点{},{}\n", l, t % 5 == 0 ? 0 : 1, t < kWeekdayTrips ? "WD" : "HO", l, t,
                           up ? 0 : 1, up ? 1 : 0);
      const int start = 5 * 3600 + (t % kWeekdayTrips) * 30;
      for (int k = 0; k < kStopsPerTrip; ++k) {
        const int s = up ? kStopsPerTrip - 1 - k : k;
        const int at = start + k * 150;
        times << fmt::format("L{}T{},{},{},L{}S{},{},0,0\n", l, t, clock(at), clock(at + 30), l, s, k + 1);
      }
    }
  }
}

std::uintmax_t feedBytes(const std::filesystem::path& folder) {
  std::uintmax_t bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) bytes += e.file_size();
  return bytes;
}

int loadLine(const std::string& folder) {
  kestrune::progress::NullSink sink;
  const auto data = gtfs::load(gtfs::Feed::open(folder), "L0", {kDate}, sink);
  std::size_t trains = 0;
  for (const auto& dia : data.dias) trains += dia.trains.size();
  std::printf("%zu trains, %zu stations\n", trains, data.stations.size());
  return trains == kWeekdayTrips ? 0 : 1;
}

int bareRead(const std::string& folder) {
  const gtfs::Feed feed = gtfs::Feed::open(folder);
  std::size_t fields = 0, rows = 0;
  for (const char* file : {"stops.txt", "routes.txt", "trips.txt", "stop_times.txt", "calendar.txt"}) {
    csv_parser parser{};
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    auto onField = [](void*, std::size_t, void* n) { ++*static_cast<std::size_t*>(n); };
    auto onRow = [](int, void*) {};
    feed.read(file, [&](std::string_view piece) {
      if (csv_parse(&parser, piece.data(), piece.size(), onField, onRow, &fields) != piece.size()) std::exit(1);
    });
    csv_fini(
        &parser, onField, [](int, void* n) { ++*static_cast<std::size_t*>(n); }, &rows);
    csv_free(&parser);
  }
  std::printf("%zu fields\n", fields);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load") return loadLine(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--bare") return bareRead(argv[2]);
  Options options;
  options.runs = 9;
  if (!readOptions(argc, argv, options)) return 2;
  const int runs = options.runs;
  const bool keep = options.keep;
  const auto base = std::filesystem::temp_directory_path() / fmt::format("kestrune-gtfs-bench-{}", getpid());
  const int rowsPerLine = kTripsPerLine * kStopsPerTrip;
  struct Size {
    int lines;
    ProcessRun load{1e9, 0}, bare{1e9, 0};
  };
  std::vector<Size> sizes{{500'000 / rowsPerLine}, {1'000'000 / rowsPerLine}};
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  for (Size& size : sizes) {
    const auto folder = base / std::to_string(size.lines);
    writeFeed(folder, size.lines);
    std::printf("feed: %d lines, %d stop_times rows, %.1f MB (%s)\n", size.lines, size.lines * rowsPerLine,
                double(feedBytes(folder)) / 1e6, folder.c_str());
    std::fflush(stdout);
    for (int r = 0; r < runs; ++r) {
      const ProcessRun load = runProcess({self, "--load", folder.string()});
      const ProcessRun bare = runProcess({self, "--bare", folder.string()});
      size.load = {std::min(size.load.seconds, load.seconds), std::max(size.load.peakKiB, load.peakKiB)};
      size.bare = {std::min(size.bare.seconds, bare.seconds), std::max(size.bare.peakKiB, bare.peakKiB)};
    }
    std::printf("  load one line (%d trips): %.3f s, peak %.1f MB\n", kWeekdayTrips, size.load.seconds,
                double(size.load.peakKiB) / 1024);
    std::printf("  bare CSV read of every row: %.3f s, peak %.1f MB\n", size.bare.seconds,
                double(size.bare.peakKiB) / 1024);
    std::printf("  load / bare: %.2f (target <= 2)   load peak %.1f MB (target < 100 MB)\n",
                size.load.seconds / size.bare.seconds, double(size.load.peakKiB) / 1024);
  }
  std::printf("twice the feed: load %.2fx, bare %.2fx the time; load peak %.2fx (linear: 2x the time)\n",
              sizes[1].load.seconds / sizes[0].load.seconds, sizes[1].bare.seconds / sizes[0].bare.seconds,
              double(sizes[1].load.peakKiB) / double(sizes[0].load.peakKiB));
  // The load's cost past what it spends on the line itself grows as the bare read's does.
  const int more = (sizes[1].lines - sizes[0].lines) * rowsPerLine;
  std::printf("per %d more rows: load +%.3f s, bare +%.3f s (ratio %.2f)\n", more,
              sizes[1].load.seconds - sizes[0].load.seconds, sizes[1].bare.seconds - sizes[0].bare.seconds,
              (sizes[1].load.seconds - sizes[0].load.seconds) / (sizes[1].bare.seconds - sizes[0].bare.seconds));
  if (!keep) std::filesystem::remove_all(base);
  return 0;
}
