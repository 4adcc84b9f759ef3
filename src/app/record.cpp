#include "app/record.h"

#include "app/driver.h"
#include "app/version.h"
#include "text/json_text.h"

namespace kestrune::shell {
namespace {

boost::json::value valueOrNull(const boost::json::object& o, std::string_view key) {
  if (const auto* v = o.if_contains(key)) return *v;
  return nullptr;
}

}  // namespace

boost::json::object rewriteHeader(const boost::json::object& header, const Source& source) {
  boost::json::object out;
  out["改正日"] = valueOrNull(header, "created");
  out["データ作成日"] = valueOrNull(header, "version");
  out["入力"] = valueOrNull(header, "inputDate");
  out["データ取得元"] = source.displayName();
  out["注意事項"] = source.caution();
  out["created"] = kVersion;
  for (const auto& m : header) out[m.key()] = m.value();  // an existing key keeps its place
  return out;
}

boost::json::array commentLines(const boost::json::object& header) {
  boost::json::array lines;
  const std::string text = recordText(header);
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

std::string recordText(const boost::json::value& record) { return json::writeRecord(record); }

}  // namespace kestrune::shell
