#pragma once
// Reads a diagram SVG as other tools would: the station lines, the train polylines with their
// vertices, and the root element's attributes; then checks vertices against a train's expected
// events (station, clock time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::testing {

struct SvgElement {
  std::string name;
  std::map<std::string, std::string> attrs;
  double number(const std::string& key) const { return std::stod(attrs.at(key)); }
};

struct SvgPolyline {
  std::string direction, number, stroke;
  int train = -1;
  std::map<std::string, std::string> attrs;
  std::vector<std::pair<double, double>> points;
};

struct SvgDiagram {
  std::map<std::string, std::string> root;
  std::map<int, double> stationY;
  std::map<int, SvgElement> stationLines;
  std::vector<SvgPolyline> trains;
  std::vector<std::string> numberTexts;  // every coordinate text of the lines and polylines

  // The polylines of one train, in document order.
  std::vector<const SvgPolyline*> train(const std::string& direction, int index) const {
    std::vector<const SvgPolyline*> out;
    for (const auto& p : trains)
      if (p.direction == direction && p.train == index) out.push_back(&p);
    return out;
  }
};

inline std::map<std::string, std::string> readAttributes(const std::string& text) {
  static const std::regex attr(R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)="([^"]*)")re");
  std::map<std::string, std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), attr); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = (*it)[2];
  return out;
}

inline SvgDiagram readSvg(const std::string& svg) {
  SvgDiagram d;
  static const std::regex rootTag(R"(<svg\s([^>]*)>)");
  static const std::regex element(R"(<(line|polyline)\s([^>]*?)/>)");
  std::smatch m;
  if (std::regex_search(svg, m, rootTag)) d.root = readAttributes(m[1]);
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    auto attrs = readAttributes((*it)[2]);
    const std::string cls = attrs["class"];
    if (name == "line" && (cls == "station" || cls.rfind("station ", 0) == 0)) {
      const int i = std::stoi(attrs.at("data-station"));
      for (const char* k : {"x1", "y1", "x2", "y2"}) d.numberTexts.push_back(attrs.at(k));
      d.stationY[i] = std::stod(attrs.at("y1"));
      d.stationLines[i] = {name, attrs};
    } else if (name == "polyline" && cls == "train") {
      SvgPolyline p;
      p.direction = attrs["data-direction"];
      p.train = std::stoi(attrs.at("data-train"));
      p.number = attrs["data-number"];
      p.stroke = attrs["stroke"];
      static const std::regex point(R"(([-0-9.]+),([-0-9.]+))");
      const std::string points = attrs["points"];
      for (auto pt = std::sregex_iterator(points.begin(), points.end(), point); pt != std::sregex_iterator(); ++pt) {
        d.numberTexts.push_back((*pt)[1]);
        d.numberTexts.push_back((*pt)[2]);
        p.points.emplace_back(std::stod((*pt)[1]), std::stod((*pt)[2]));
      }
      p.attrs = std::move(attrs);
      d.trains.push_back(std::move(p));
    }
  }
  return d;
}

// One expected event of a train: the station's index and the clock time (seconds after 0:00).
struct ExpectedEvent {
  int station;
  int clock;
};

inline int clock(int h, int m, int s = 0) { return h * 3600 + m * 60 + s; }

// Checks every train of `expected` against the drawing: each polyline of the train holds exactly
// the expected events, in that order, each vertex on its station's line; every vertex of the
// whole picture lies on one line x = a + b·t, where t is its clock time counted on from the first
// vertex's day (so a polyline runs left to right, and a second polyline of a train is the first
// shifted by whole days); and the first polyline of a train starts within 24 hours after the
// root's data-kiten.
inline void expectVerticesAtTimes(const SvgDiagram& d,
                                  const std::map<std::pair<std::string, int>, std::vector<ExpectedEvent>>& expected) {
  constexpr int kDay = 24 * 3600;
  const int kiten = std::stoi(d.root.at("data-kiten"));
  struct Vertex {
    double t, x;
    std::string label;
  };
  std::vector<Vertex> vertices;
  for (const auto& [key, events] : expected) {
    const auto lines = d.train(key.first, key.second);
    ASSERT_FALSE(lines.empty()) << key.first << " " << key.second;
    for (size_t piece = 0; piece < lines.size(); ++piece) {
      const SvgPolyline& line = *lines[piece];
      ASSERT_EQ(line.points.size(), events.size()) << key.first << " " << key.second;
      int t = 0;  // seconds after KitenJikoku, counted on from the train's first event
      for (size_t k = 0; k < events.size(); ++k) {
        const std::string label = key.first + " " + std::to_string(key.second) + " piece " + std::to_string(piece) +
                                  " vertex " + std::to_string(k);
        EXPECT_DOUBLE_EQ(line.points[k].second, d.stationY.at(events[k].station)) << label;
        t = k == 0 ? ((events[0].clock - kiten) % kDay + kDay) % kDay
                   : t + ((events[k].clock - events[k - 1].clock) % kDay + kDay) % kDay;
        vertices.push_back({t - static_cast<double>(piece) * kDay, line.points[k].first, label});
      }
    }
  }
  // x = a + b·t through the first two vertices of distinct times; every vertex on it.
  auto other = std::find_if(vertices.begin(), vertices.end(), [&](const Vertex& v) { return v.t != vertices[0].t; });
  ASSERT_NE(other, vertices.end());
  const double b = (other->x - vertices[0].x) / (other->t - vertices[0].t);
  const double a = vertices[0].x - b * vertices[0].t;
  EXPECT_GT(b, 0);
  for (const auto& v : vertices) EXPECT_NEAR(v.x, a + b * v.t, 0.006) << v.label;
  // 0 at KitenJikoku is the plot's left edge.
  EXPECT_NEAR(a, std::stod(d.root.at("data-plot-left")), 0.006);
}

// Every coordinate text holds at least two decimals.
inline void expectTwoDecimals(const SvgDiagram& d) {
  static const std::regex twoDecimals(R"(-?[0-9]+\.[0-9]{2,})");
  for (const auto& t : d.numberTexts) EXPECT_TRUE(std::regex_match(t, twoDecimals)) << t;
}

}  // namespace kestrune::testing
