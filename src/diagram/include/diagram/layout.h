#pragma once
// The train diagram of one dia of an OuDia document: a time–distance chart, one line per train.
// The layout is made once, from the document, and written as SVG (svg.h) for the command line and
// the page alike.
//
// Time runs left to right over 24 hours from the line's KitenJikoku (a time before it belongs to
// the next day); x = plotLeft + seconds after KitenJikoku × xPerSecond for the whole picture.
// Stations run top to bottom in line order, each at one y. Each gap between two neighbouring
// stations is the shortest positive running time between them among the trains that have times
// at both (never under 1 minute); a gap that no train times takes the median of the timed gaps
// (2 minutes when no gap is timed). Those gaps are scaled so that the median gap is kGapUnits.
#include "oudia/oud_box.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::diagram {

inline constexpr int kDaySeconds = 24 * 3600;
inline constexpr double kXPerSecond = 2.0 / 60;  // 2 units a minute: 2880 units for 24 hours
inline constexpr double kGapUnits = 28;          // the median station gap
inline constexpr double kPlotLeft = 140;         // room for the station names
inline constexpr double kPlotTop = 36;           // room for the hours
inline constexpr double kMargin = 16;            // right and bottom
inline constexpr double kPlotPad = 12;           // above the first and below the last station
inline constexpr int kDefaultGapSeconds = 120;   // a gap when no train times any gap

enum class LineStyle { solid, dashed, dotted, dashDot };

struct TrainType {
  std::string name;
  std::string color;  // #rrggbb
  LineStyle style = LineStyle::solid;
  bool bold = false;
};

struct Station {
  std::string name;
  bool major = false;  // Ekikibo_Syuyou
  double y = 0;
};

// One timed event of a train: an arrival, a departure, or a passing time.
struct Event {
  size_t station = 0;
  int seconds = 0;  // after KitenJikoku, counted on from the train's first event (may pass 24 h)
};

struct Train {
  bool down = true;  // Kudari; false: Nobori
  size_t index = 0;  // within its direction node
  std::string number, name;
  size_t type = 0;            // index into Layout::types (0 when the file names no valid one)
  std::vector<Event> events;  // in running order, the arrival before the departure at a station
};

struct Layout {
  std::string lineName;
  std::vector<std::string> diaNames;
  size_t dia = 0;
  int kitenSeconds = 0;  // KitenJikoku, seconds after 0:00
  std::vector<Station> stations;
  std::vector<TrainType> types;
  std::vector<Train> trains;  // down trains, then up trains, each in file order
  size_t skippedTimes = 0;    // time texts that could not be read (left out of the drawing)
  std::string firstSkipped;   // the first of them, as "下り 3 本目 駅 2: 12a5"

  double plotWidth() const { return kDaySeconds * kXPerSecond; }
  double plotHeight() const {
    return (stations.empty() ? kPlotTop + kPlotPad : stations.back().y) + kPlotPad - kPlotTop;
  }
  double width() const { return kPlotLeft + plotWidth() + kMargin; }
  double height() const { return kPlotTop + plotHeight() + kMargin; }
  double xOf(double seconds) const { return kPlotLeft + seconds * kXPerSecond; }
};

// The names of the document's dias ("Dia" nodes of its first "Rosen"), in file order.
std::vector<std::string> diaNames(const oudia::OudBox& root);

// The layout of dia `dia` (counted from 0 in file order). Throws kestrune::Error (kind input) for
// a document without a line ("Rosen") and for a dia index out of range, naming the dias there are.
Layout makeLayout(const oudia::OudBox& root, size_t dia);

// How many times `train` is drawn: a train whose events reach past the diagram's end is drawn
// once more, its events shifted back by a day, so that its part after the end shows at the start
// (each drawing holds all of its events). A run longer than a day (only a file whose times go
// back and forth makes one) is still drawn twice at most, so that the picture stays in
// proportion to the file.
inline constexpr size_t kMaxPieces = 2;
size_t dayPieces(const Train& train);

}  // namespace kestrune::diagram
