#include "csv_table.h"

#include "common/error.h"

#include <csv.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace kestrune::gtfs {

void failAt(std::string_view file, std::size_t line, std::string_view field, std::string_view what, bool missingKey) {
  const std::string place =
      field.empty() ? fmt::format("{} の {} 行目", file, line) : fmt::format("{} の {} 行目 ({})", file, line, field);
  throw Error(missingKey ? ErrorKind::key : ErrorKind::value, place + ": " + std::string(what));
}

std::size_t Header::column(std::string_view name) const {
  if (auto c = optional(name)) return *c;
  failAt(file_, 1, name, fmt::format("列 {} がありません", name), true);
}

std::optional<std::size_t> Header::optional(std::string_view name) const {
  const auto it = std::find(names_.begin(), names_.end(), name);
  if (it == names_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - names_.begin());
}

std::string_view Row::required(std::size_t column, std::string_view name) const {
  const std::string_view v = (*this)[column];
  if (v.empty()) fail(name, "空です");
  return v;
}

namespace {

// The parser's state between libcsv's callbacks. libcsv is C: nothing may be thrown through it,
// so a failure of a handler is kept and thrown once csv_parse has returned.
class Reader {
 public:
  Reader(std::string_view file, const std::function<void(const Header&)>& onHeader,
         const std::function<void(const Row&)>& onRow)
      : file_(file), onHeader_(onHeader), onRow_(onRow) {
    csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI);
    row_.file = file_;
    row_.starts.push_back(0);
  }
  ~Reader() { csv_free(&parser_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void feed(std::string_view piece) {
    if (!bomChecked_) {
      // The byte-order mark may come in pieces of its own.
      static constexpr std::string_view kBom = "\xEF\xBB\xBF";
      const std::size_t take = std::min(piece.size(), kBom.size() - lead_.size());
      lead_.append(piece.substr(0, take));
      piece.remove_prefix(take);
      if (lead_.size() < kBom.size() && piece.empty() && lead_ == kBom.substr(0, lead_.size())) return;
      bomChecked_ = true;
      std::string lead = std::move(lead_);
      if (lead == kBom) lead.clear();
      if (!lead.empty()) feedLines(lead);
    }
    feedLines(piece);
  }

  void finish() {
    if (!bomChecked_) {
      bomChecked_ = true;
      if (lead_ != "\xEF\xBB\xBF") feedLines(lead_);
    }
    if (csv_fini(&parser_, &Reader::onField, &Reader::onRecord, this) != 0)
      failAt(file_, recordLine_, "", "引用符が閉じていません");
    rethrow();
    if (!headerSeen_) failAt(file_, 1, "", "見出しの行がありません", true);
  }

 private:
  // Hands libcsv one line at a time, so that a record knows the line it begins on.
  void feedLines(std::string_view piece) {
    while (!piece.empty()) {
      const auto nl = piece.find('\n');
      const std::size_t n = nl == std::string_view::npos ? piece.size() : nl + 1;
      const std::string_view segment = piece.substr(0, n);
      if (atLineStart_) ++line_;
      if (startPending_ && segment.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        recordLine_ = line_;
        startPending_ = false;
        recordBytes_ = 0;
      }
      recordBytes_ += n;
      if (recordBytes_ > kMaxRecordBytes)
        failAt(file_, recordLine_, "", fmt::format("1 件の記録が {} バイトを超えます", kMaxRecordBytes));
      const std::size_t used =
          csv_parse(&parser_, segment.data(), segment.size(), &Reader::onField, &Reader::onRecord, this);
      rethrow();
      if (used != segment.size()) {
        const int code = csv_error(&parser_);
        failAt(
            file_, line_, "",
            code == CSV_EPARSE ? "CSV として読めません (引用符の前後に余計な文字があります)" : "CSV として読めません");
      }
      atLineStart_ = nl != std::string_view::npos;
      piece.remove_prefix(n);
    }
  }

  void rethrow() {
    if (failure_) std::rethrow_exception(failure_);
  }

  static void onField(void* bytes, std::size_t size, void* self) {
    auto& r = *static_cast<Reader*>(self);
    if (r.failure_) return;
    r.row_.text.append(static_cast<const char*>(bytes), size);
    r.row_.starts.push_back(r.row_.text.size());
    ++r.row_.count;
  }

  static void onRecord(int, void* self) {
    auto& r = *static_cast<Reader*>(self);
    if (!r.failure_) {
      try {
        r.row_.line = r.recordLine_;
        if (!r.headerSeen_) {
          r.headerSeen_ = true;
          std::vector<std::string> names;
          for (std::size_t i = 0; i < r.row_.count; ++i) names.emplace_back(r.row_[i]);
          r.onHeader_(Header(r.file_, std::move(names)));
        } else {
          r.onRow_(r.row_);
        }
      } catch (...) {
        r.failure_ = std::current_exception();
      }
    }
    r.row_.text.clear();
    r.row_.starts.resize(1);
    r.row_.count = 0;
    r.startPending_ = true;
  }

  std::string_view file_;
  const std::function<void(const Header&)>& onHeader_;
  const std::function<void(const Row&)>& onRow_;
  csv_parser parser_{};
  Row row_;
  std::exception_ptr failure_;
  bool headerSeen_ = false;
  bool bomChecked_ = false;
  std::string lead_;
  bool atLineStart_ = true;
  bool startPending_ = true;
  std::size_t line_ = 0;
  std::size_t recordLine_ = 1;
  std::size_t recordBytes_ = 0;
};

}  // namespace

void readTable(const Feed& feed, std::string_view file, const std::function<void(const Header&)>& onHeader,
               const std::function<void(const Row&)>& onRow) {
  Reader reader(file, onHeader, onRow);
  feed.read(file, [&](std::string_view piece) { reader.feed(piece); });
  reader.finish();
}

}  // namespace kestrune::gtfs
