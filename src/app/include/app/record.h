#pragma once
// The TrainData record as the driver handles it: the header rewrite and the
// record's JSON text. The record is a boost::json::object, so keys that no one here interprets
// travel on unchanged and in their order.
#include "app/source.h"

#include <boost/json.hpp>

#include <string>

namespace kestrune::shell {

// The rewritten header: 改正日, データ作成日, 入力, データ取得元 and 注意事項 (the source's
// displayName and caution), created (in this order),
// then every incoming key in its own order; a key the incoming header has keeps its value.
boost::json::object rewriteHeader(const boost::json::object& header, const Source& source);

// The header as comment lines: its JSON text in the record layout, split at the line breaks.
boost::json::array commentLines(const boost::json::object& header);

// The JSON text of a record (tab indentation, LF line breaks, no final line break).
std::string recordText(const boost::json::value& record);

}  // namespace kestrune::shell
