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
  const auto column = static_cast<std::size_t>(it - names_.begin());
  wanted_[column] = true;
  return column;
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
    // Every unquoted line break is reported, so that the lines can be counted.
    csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL);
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
      if (!lead.empty()) parse(lead);
    }
    parse(piece);
  }

  void finish() {
    if (!bomChecked_) {
      bomChecked_ = true;
      if (lead_ != "\xEF\xBB\xBF") parse(lead_);
    }
    if (csv_fini(&parser_, &Reader::onField, &Reader::onRecord, this) != 0)
      failAt(file_, lines_ + 1, "", "引用符が閉じていません");
    rethrow();
    if (!headerSeen_) failAt(file_, 1, "", "見出しの行がありません", true);
  }

 private:
  void parse(std::string_view piece) {
    // Only a quoted field holds a line break; a field is delivered in the piece of its closing quote.
    quoted_ = piece.find('"') != std::string_view::npos;
    const std::size_t used = csv_parse(&parser_, piece.data(), piece.size(), &Reader::onField, &Reader::onRecord, this);
    rethrow();
    if (used != piece.size())
      failAt(file_, lines_ + 1 + pendingBreaks_, "",
             csv_error(&parser_) == CSV_EPARSE ? "CSV として読めません (引用符の前後に余計な文字があります)"
                                               : "CSV として読めません");
    // One field still open inside the parser (a quote not closed) is bounded too.
    if (csv_get_buffer_size(&parser_) > kMaxRecordBytes) tooLarge();
  }

  [[noreturn]] void tooLarge() const {
    failAt(file_, lines_ + 1, "", fmt::format("1 件の記録が {} バイトを超えます", kMaxRecordBytes));
  }

  void rethrow() {
    if (failure_) std::rethrow_exception(failure_);
  }

  static void onField(void* bytes, std::size_t size, void* self) {
    auto& r = *static_cast<Reader*>(self);
    if (r.failure_) return;
    const auto* text = static_cast<const char*>(bytes);
    // Line breaks inside a quoted field move the lines after the record.
    if (r.quoted_) r.pendingBreaks_ += static_cast<std::size_t>(std::count(text, text + size, '\n'));
    if (r.row_.count < r.wanted_.size() ? r.wanted_[r.row_.count] : !r.headerSeen_) r.row_.text.append(text, size);
    r.row_.starts.push_back(r.row_.text.size());
    ++r.row_.count;
    if (r.row_.text.size() > kMaxRecordBytes) {
      try {
        r.tooLarge();
      } catch (...) {
        r.failure_ = std::current_exception();
      }
    }
  }

  // Called for every end of a record, and for every unquoted line break (with no fields for an
  // empty line, and for the LF of a CR LF).
  static void onRecord(int terminator, void* self) {
    auto& r = *static_cast<Reader*>(self);
    const bool blank = r.row_.count == 0 || (r.row_.count == 1 && r.row_.text.empty());
    if (!r.failure_ && !blank) {
      try {
        r.row_.line = r.lines_ + 1;
        if (!r.headerSeen_) {
          r.headerSeen_ = true;
          std::vector<std::string> names;
          for (std::size_t i = 0; i < r.row_.count; ++i) names.emplace_back(r.row_[i]);
          const Header header(r.file_, std::move(names));
          r.onHeader_(header);
          r.wanted_ = header.wanted();
        } else {
          r.onRow_(r.row_);
        }
      } catch (...) {
        r.failure_ = std::current_exception();
      }
    }
    r.lines_ += r.pendingBreaks_ + (terminator == '\n' ? 1 : 0);
    r.pendingBreaks_ = 0;
    r.row_.text.clear();
    r.row_.starts.resize(1);
    r.row_.count = 0;
  }

  std::string_view file_;
  const std::function<void(const Header&)>& onHeader_;
  const std::function<void(const Row&)>& onRow_;
  csv_parser parser_{};
  Row row_;
  std::exception_ptr failure_;
  bool headerSeen_ = false;
  bool quoted_ = false;       // the piece being parsed holds a quote
  std::vector<bool> wanted_;  // the columns whose fields are kept
  bool bomChecked_ = false;
  std::string lead_;
  std::size_t lines_ = 0;          // lines ended before the record being read
  std::size_t pendingBreaks_ = 0;  // line breaks inside the record's fields so far
};

}  // namespace

void readTable(const Feed& feed, std::string_view file, const std::function<void(const Header&)>& onHeader,
               const std::function<void(const Row&)>& onRow) {
  Reader reader(file, onHeader, onRow);
  feed.read(file, [&](std::string_view piece) { reader.feed(piece); });
  reader.finish();
}

}  // namespace kestrune::gtfs
