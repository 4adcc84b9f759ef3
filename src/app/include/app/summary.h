#pragma once
// What a finished conversion holds, in numbers and in words: stations, dias, trains per dia and
// direction, types. A result without any train is a warning.
#include "model/train_data.h"
#include "oudia/oud_box.h"

#include <boost/json.hpp>

#include <string>
#include <vector>

namespace kestrune::shell {

// {"stations": N, "types": N, "trains": N,
//  "dias": [{"name": D, "directions": [{"name": "下り", "trains": N}, {"name": "上り", ...}]}]}
// A train counts once in every direction its stops on the line run in; a train without any
// direction is counted under "方向なし". The direction names come from the header.
boost::json::object summarize(const model::TrainData& data);

// The trains of the written document in place of the record's: each dia's trains per direction
// as the file holds them (a train split where its type changes is two trains there), the total,
// and "split": how many more trains the file holds than the record gave. Dias are taken in order.
void countWritten(boost::json::object& summary, const oudia::OudBox& document);

// One line for people: "駅 12・ダイヤ 1・種別 3・列車 61 本 (20201017改正: 下り 30 本、上り 31 本)",
// and, when trains were split, "。種別が変わる駅などで分けたため、元の列車より 2 本多くなっています".
std::string summaryText(const boost::json::object& summary);

// Warnings about the result (each a sentence): a result without any train.
std::vector<std::string> summaryWarnings(const boost::json::object& summary);

}  // namespace kestrune::shell
