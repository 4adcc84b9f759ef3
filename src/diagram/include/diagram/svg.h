#pragma once
// The SVG of a diagram layout, a standalone file that other tools read:
// - one <line class="station" data-station="I"> per station (I from 0 in file order), level, at
//   the station's y;
// - one <polyline class="train" data-direction="Kudari|Nobori" data-train="J" data-number="…">
//   per train (J from 0 within its direction node), with data-type (the type's index) and
//   data-name when the train has a name; its points are the train's timed events in running
//   order, the arrival before the departure at a station; stroke is the type colour #rrggbb;
// - a train that runs past the diagram's end is drawn again, shifted back by a day, as another
//   polyline with the same data-direction and data-train (see dayPieces);
// - x = plotLeft + seconds after KitenJikoku × xPerSecond for the whole picture (data-plot-left,
//   data-x-per-second and data-kiten on the root element); coordinates carry two decimals.
#include "diagram/layout.h"

#include <string>

namespace kestrune::diagram {

std::string toSvg(const Layout& layout);

}  // namespace kestrune::diagram
