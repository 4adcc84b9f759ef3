/*
 * Rebuilds the header of a record in place and gives it out in two forms. rewriteHeader puts six
 * set members first and merges the earlier ones back in. commentLines and headerObject leave the
 * record alone and both start from the text of model::writeHeader, so they show the header as it
 * stands at the call.
 */
#include "app/record.h"

#include "app/version.h"
#include "model/json_form.h"
#include "text/json_text.h"

#include <utility>
#include <vector>

namespace kestrune::shell {

void rewriteHeader(model::TrainData& data, const Source& source) {
  std::vector<model::Member> incoming = std::move(data.header.members);
  data.header.members.clear();
  auto valueOf = [&](std::string_view key) {
    for (const model::Member& m : incoming)
      if (data.text(m.key) == key) return m.value;
    return model::Field(0, 0, model::Kind::null);
  };
  const auto put = [&](std::string_view key, model::Field value) {
    data.header.members.push_back({data.add(key), value});
  };
  put("改正日", valueOf("created"));
  put("データ作成日", valueOf("version"));
  put("入力", valueOf("inputDate"));
  put("データ取得元", data.add(source.displayName()));
  put("注意事項", data.add(source.caution()));
  put("created", data.add(kVersion));
  const std::size_t rewritten = data.header.members.size();
  // With earlier keys 入力 and x, 入力 stays third but takes its old value back, and x is appended as
  // the seventh member.
  for (const model::Member& m : incoming) {
    bool placed = false;  // a key among the rewritten ones keeps its place there
    for (std::size_t i = 0; i < rewritten && !placed; ++i)
      if (data.text(data.header.members[i].key) == data.text(m.key)) {
        data.header.members[i].value = m.value;
        placed = true;
      }
    if (!placed) data.header.members.push_back(m);
  }
}

boost::json::array commentLines(const model::TrainData& data) {
  boost::json::array lines;
  const std::string text = model::writeHeader(data);
  // A text without a line break gives one line; "a\nb\n" gives "a", "b" and an empty last line.
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    lines.emplace_back(
        std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

boost::json::object headerObject(const model::TrainData& data) {
  return json::parse(model::writeHeader(data)).as_object();
}

}  // namespace kestrune::shell
