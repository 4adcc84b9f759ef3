/*
 * Writes a finished Layout as SVG text, each step appending to the same string. The order of the
 * calls in toSvg is also the painting order: background, time grid, stations, then trains on top.
 * Positions come from Layout::xOf and the stations' y, so nothing is laid out again here. Names
 * and train numbers go through appendEscaped because they can hold characters that are markup in
 * XML.
 */
#include "diagram/svg.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace kestrune::diagram {
namespace {

// Serves both element text and attributes in double quotes, which is why the quotation mark is
// replaced too. Bytes of 0x80 and above pass unchanged, so UTF-8 stays whole; the cast to unsigned
// char keeps them from counting as negative and turning into spaces.
void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters cannot stand in XML 1.0 text.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
          out += ' ';
        else
          out += c;
    }
  }
}

// The numbers are dash and gap lengths in turn. Null stands for a solid line and makes
// appendTrainPiece leave the attribute out.
const char* dashArray(LineStyle style) {
  switch (style) {
    case LineStyle::dashed: return "6 3";
    case LineStyle::dotted: return "1.5 2.5";
    case LineStyle::dashDot: return "6 2.5 1.5 2.5";
    case LineStyle::solid: break;
  }
  return nullptr;
}

void appendTimeAxis(std::string& out, const Layout& layout) {
  const double top = kPlotTop, bottom = kPlotTop + layout.plotHeight();
  // Lines every ten minutes of the clock, bolder at the hours, labelled with the hour.
  const int first = (600 - layout.kitenSeconds % 600) % 600;
  out += "<g class=\"grid\" stroke-width=\"1\">\n";
  // The end is included, so a chart that starts on a full ten minutes has a line at both edges.
  for (int t = first; t <= kDaySeconds; t += 600) {
    const double x = layout.xOf(t);
    const bool hour = (layout.kitenSeconds + t) % 3600 == 0;
    fmt::format_to(std::back_inserter(out),
                   R"(<line class="{}" x1="{:.2f}" y1="{:.2f}" x2="{:.2f}" y2="{:.2f}" stroke="{}"/>)"
                   "\n",
                   hour ? "hour" : "tick", x, hour ? top - 6 : top - 3, x, bottom, hour ? "#b8b8b8" : "#ececec");
  }
  out += "</g>\n<g class=\"hours\" font-size=\"12\" text-anchor=\"middle\" fill=\"#333333\">\n";
  // A second pass keeps the labels in one group that carries their font and alignment. The hour
  // wraps at midnight: from 4:00, t = 72000 gives 24 and is written as 0.
  for (int t = first; t <= kDaySeconds; t += 600)
    if ((layout.kitenSeconds + t) % 3600 == 0)
      fmt::format_to(std::back_inserter(out),
                     R"(<text class="hour-label" x="{:.2f}" y="{:.2f}">{}</text>)"
                     "\n",
                     layout.xOf(t), top - 10, (layout.kitenSeconds + t) / 3600 % 24);
  out += "</g>\n";
}

// The svg element's opening tag with the plot's measures, the title, the clip of the plot and the background.
void appendHead(std::string& out, const Layout& layout) {
  const double width = layout.width(), height = layout.height();
  const double left = kPlotLeft, right = kPlotLeft + layout.plotWidth();
  // The scale is written without rounding, unlike the coordinates: at two decimals it would be
  // 0.03, and a day would measure 2592 units instead of 2880.
  fmt::format_to(std::back_inserter(out),
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"diagram\" viewBox=\"0 0 {0:.2f} {1:.2f}\" "
                 "width=\"{0:.2f}\" height=\"{1:.2f}\" data-dia=\"{2}\" data-kiten=\"{3}\" data-plot-left=\"{4:.2f}\" "
                 "data-plot-top=\"{5:.2f}\" data-plot-width=\"{6:.2f}\" data-plot-height=\"{7:.2f}\" "
                 "data-x-per-second=\"{8}\" font-family=\"sans-serif\">\n",
                 width, height, layout.dia, layout.kitenSeconds, left, kPlotTop, layout.plotWidth(),
                 layout.plotHeight(), kXPerSecond);
  out += "<title>";
  appendEscaped(out, layout.lineName);
  // The index test covers a document without dias, where dia 0 has no entry in the names.
  if (layout.dia < layout.diaNames.size() && !layout.diaNames[layout.dia].empty()) {
    out += " ";
    appendEscaped(out, layout.diaNames[layout.dia]);
  }
  out += "</title>\n";
  // The clip spans the full height of the picture, so it cuts trains at the plot's left and right
  // edges only. toSvg refers to it by the id "plot".
  fmt::format_to(
      std::back_inserter(out),
      "<defs><clipPath id=\"plot\"><rect x=\"{:.2f}\" y=\"0\" width=\"{:.2f}\" height=\"{:.2f}\"/></clipPath></defs>\n"
      "<rect class=\"background\" x=\"0\" y=\"0\" width=\"{:.2f}\" height=\"{:.2f}\" fill=\"#ffffff\"/>\n",
      left, right - left, height, width, height);
}

// A line across the plot for each station, and the stations' names left of it.
void appendStations(std::string& out, const Layout& layout) {
  const double left = kPlotLeft, right = kPlotLeft + layout.plotWidth();
  out += "<g class=\"stations\">\n";
  for (size_t i = 0; i < layout.stations.size(); ++i) {
    const Station& s = layout.stations[i];
    fmt::format_to(std::back_inserter(out),
                   "<line class=\"station{}\" data-station=\"{}\" x1=\"{:.2f}\" y1=\"{:.2f}\" x2=\"{:.2f}\" "
                   "y2=\"{:.2f}\" stroke=\"{}\" stroke-width=\"{}\"/>\n",
                   s.major ? " major" : "", i, left, s.y, right, s.y, s.major ? "#707070" : "#c0c0c0",
                   s.major ? "2" : "1");
  }
  out += "</g>\n<g class=\"station-names\" font-size=\"12\" text-anchor=\"end\" fill=\"#222222\">\n";
  for (size_t i = 0; i < layout.stations.size(); ++i) {
    const Station& s = layout.stations[i];
    // The names end 6 units left of the plot, and 4 units down brings the text roughly level with
    // its line.
    fmt::format_to(std::back_inserter(out), R"(<text class="station-name" data-station="{}" x="{:.2f}" y="{:.2f}"{}>)",
                   i, left - 6, s.y + 4, s.major ? R"( font-weight="bold")" : "");
    appendEscaped(out, s.name);
    out += "</text>\n";
  }
  out += "</g>\n";
}

// One polyline of `train`, shifted back by `day` days (a train that runs past the diagram's end is drawn
// again a day earlier).
void appendTrainPiece(std::string& out, const Layout& layout, const Train& train, size_t day) {
  // Relies on makeLayout, which leaves in `type` an index that exists in `types`.
  const TrainType& type = layout.types[train.type];
  // The data-number attribute is left open here so that the number can be escaped into it; the
  // next format call closes it.
  fmt::format_to(std::back_inserter(out),
                 R"(<polyline class="train" data-direction="{}" data-train="{}" data-number=")",
                 train.down ? "Kudari" : "Nobori", train.index);
  appendEscaped(out, train.number);
  fmt::format_to(std::back_inserter(out), R"(" data-type="{}")", train.type);
  if (!train.name.empty()) {
    out += " data-name=\"";
    appendEscaped(out, train.name);
    out += '"';
  }
  fmt::format_to(std::back_inserter(out), R"( stroke="{}" stroke-width="{}")", type.color, type.bold ? "2" : "1");
  if (const char* dash = dashArray(type.style))
    fmt::format_to(std::back_inserter(out), R"( stroke-dasharray="{}")", dash);
  out += " points=\"";
  // An event at 87000 lies past the end; shifted by one day it is at 600, which is x = 160.
  // Earlier events of the same train then fall left of the plot, where the clip hides them.
  const double shift = static_cast<double>(day) * kDaySeconds;
  bool first = true;
  // A train without events still gets its polyline, with an empty list of points.
  for (const Event& e : train.events) {
    fmt::format_to(std::back_inserter(out), "{}{:.2f},{:.2f}", first ? "" : " ", layout.xOf(e.seconds - shift),
                   layout.stations[e.station].y);
    first = false;
  }
  out += "\"/>\n";
}

}  // namespace

std::string toSvg(const Layout& layout) {
  std::string out;
  // The sizes are only an estimate to save reallocations; the string grows beyond them when
  // needed.
  out.reserve(4096 + layout.stations.size() * 200 + layout.trains.size() * 400);
  appendHead(out, layout);
  appendTimeAxis(out, layout);
  appendStations(out, layout);
  // Without fill="none" a polyline would be filled as a black area.
  out += "<g class=\"trains\" clip-path=\"url(#plot)\" fill=\"none\">\n";
  for (const Train& train : layout.trains)
    for (size_t day = 0, pieces = dayPieces(train); day < pieces; ++day) appendTrainPiece(out, layout, train, day);
  out += "</g>\n";
  // The stations and the grid are drawn even without trains, and the note then stands inside the
  // plot near its upper left corner.
  if (layout.trains.empty())
    fmt::format_to(std::back_inserter(out),
                   "<text class=\"note\" x=\"{:.2f}\" y=\"{:.2f}\" font-size=\"14\" fill=\"#555555\">"
                   "このダイヤには列車がありません</text>\n",
                   kPlotLeft + 12, kPlotTop + 20);
  out += "</svg>\n";
  return out;
}

}  // namespace kestrune::diagram
