#pragma once
// How the sources dress their train types: the short name (at most three characters) and
// evenly spaced colours drawn from a generator seeded by the data's own texts, so the same data
// always gives the same colours.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace kestrune::model {

// The abbreviation of a type name, at most three characters.
std::string shortTypeName(const std::string& type);

// A generator seeded by an id and type names: the same texts give the same draws.
std::mt19937 colourRandom(const std::string& id, const std::vector<std::string>& typeNames);

// The colour "rrggbb" of hue `h` (in turns) at lightness 0.4 and saturation 1.
std::string colourOfHue(double h);
// `n` colours with hues evenly spaced from a random start in [0, 1/n), in random order.
std::vector<std::string> makeColours(std::size_t n, std::mt19937& rng);

}  // namespace kestrune::model
