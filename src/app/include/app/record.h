#pragma once
// The TrainData record as the driver handles it: the header rewrite and the header's texts. Keys
// that no one here interprets travel on unchanged and in their order (the model keeps them).
#include "app/source.h"
#include "model/train_data.h"

#include <boost/json.hpp>

namespace kestrune::shell {

// Rewrites the header: 改正日, データ作成日, 入力, データ取得元 and 注意事項 (the source's
// displayName and caution), created (in this order), then every incoming key in its own order; a
// key the incoming header has keeps its value.
void rewriteHeader(model::TrainData& data, const Source& source);

// The header as comment lines: its JSON text in the record layout, split at the line breaks.
boost::json::array commentLines(const model::TrainData& data);

// The header as a JSON map, keys in order.
boost::json::object headerObject(const model::TrainData& data);

}  // namespace kestrune::shell
