#pragma once
// What a finished conversion holds, in numbers and in words: stations, dias, trains per dia and
// direction, types. A result without any train is a warning.
#include <boost/json.hpp>

#include <string>
#include <vector>

namespace kestrune::shell {

// {"stations": N, "types": N, "trains": N,
//  "dias": [{"name": D, "directions": [{"name": "下り", "trains": N}, {"name": "上り", ...}]}]}
// A train counts once in every direction its stops on the line run in; a train without any
// direction is counted under "方向なし". The direction names come from the header.
boost::json::object summarize(const boost::json::object& record);

// One line for people: "駅 12・ダイヤ 1・種別 3・列車 61 本 (20201017改正: 下り 30 本、上り 31 本)".
std::string summaryText(const boost::json::object& summary);

// Warnings about the result (each a sentence): a result without any train.
std::vector<std::string> summaryWarnings(const boost::json::object& summary);

}  // namespace kestrune::shell
