#include "csv_table.h"

#include "common/error.h"

#include <csv.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace kestrune::gtfs {

void failAt(std::string_view file, std::size_t line, std::string_view field, std::string_view what) {
  const std::string place =
      field.empty() ? fmt::format("{} の {} 行目", file, line) : fmt::format("{} の {} 行目 ({})", file, line, field);
  throw Error(ErrorKind::input, place + ": " + std::string(what));
}

std::size_t Header::column(std::string_view name) const {
  if (auto c = optional(name)) return *c;
  failAt(file_, 1, name, fmt::format("列 {} がありません", name));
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

// Records read and not yet handed on: their fields' texts one after another.
struct Batch {
  struct Record {
    std::size_t line;
    std::uint32_t first;  // its first field's offset in ends
    std::uint32_t count;
  };
  std::vector<char> bytes;  // the fields' texts: the first `size` bytes
  std::size_t size = 0;
  std::vector<std::uint32_t> ends{0};  // each field's end, after the first's start
  std::vector<Record> records;

  std::string_view text() const { return {bytes.data(), size}; }

  // Appends a field. libcsv has just written the field's bytes one by one, so they are read back
  // one by one too: a wider load of bytes stored separately waits for the stores to drain (no store
  // forwarding), which costs more than the copy. The empty asm keeps the compiler from turning the
  // loop back into a call of memcpy (which loads widely).
  void append(const char* p, std::size_t n) {
    if (size + n > bytes.size()) bytes.resize(std::max<std::size_t>(bytes.size() * 2, size + n + 4096));
    char* out = bytes.data() + size;
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = p[i];
      asm volatile("" ::: "memory");
    }
    size += n;
  }

  void clear() {
    size = 0;
    ends.resize(1);
    records.clear();
  }
};

// Hands batches of records to `onRow` on a thread of its own, one batch behind the parser.
class RowThread {
 public:
  RowThread(std::string_view file, const std::function<void(const Row&)>& onRow) : file_(file), onRow_(onRow) {}
  // Records handed and not yet taken are dropped when the reading ends early (an exception).
  ~RowThread() {
    failed_ = true;
    stop();
  }
  RowThread(const RowThread&) = delete;
  RowThread& operator=(const RowThread&) = delete;

  // Takes `batch` (and gives back an empty one to fill).
  void hand(Batch& batch) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    changed_.wait(lock, [&] { return !full_; });
    std::swap(next_, batch);
    full_ = true;
    changed_.notify_all();
    batch.clear();
  }

  // Waits for every batch handed; the failure of a call, if there was one.
  std::exception_ptr finish() {
    stop();
    return failure_;
  }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  // Calls onRow for each record of `batch`, on the caller's thread; false once a call failed.
  bool run(const Batch& batch) {
    Row row;
    row.file = file_;
    row.text = batch.text();
    for (const Batch::Record& r : batch.records) {
      row.line = r.line;
      row.ends = batch.ends.data() + r.first;
      row.count = r.count;
      try {
        onRow_(row);
      } catch (...) {
        failure_ = std::current_exception();
        failed_ = true;
        return false;
      }
    }
    return true;
  }

 private:
  void loop() {
    Batch working;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return full_ || done_; });
        if (!full_) return;
        std::swap(working, next_);
        full_ = false;
        changed_.notify_all();
      }
      if (!failed_) run(working);  // after a failure no more calls: the parser sees it and stops
      working.clear();
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  std::string_view file_;
  const std::function<void(const Row&)>& onRow_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Batch next_;
  bool full_ = false;
  bool done_ = false;
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;  // written by the thread, read after it was joined
  std::thread thread_;
};

constexpr std::size_t kBatchRecords = 16384;

// The parser's state between libcsv's callbacks. libcsv is C: nothing may be thrown through it,
// so a failure is kept and thrown once csv_parse has returned.
class Reader {
 public:
  Reader(std::string_view file, const std::function<void(const Header&)>& onHeader,
         const std::function<void(const Row&)>& onRow)
      : file_(file), onHeader_(onHeader), rows_(file, onRow) {
    // Every unquoted line break is reported, so that the lines can be counted.
    csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL);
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
      fail(makeFailure(lines_ + 1, "引用符が閉じていません"));
    if (failure_) fail(failure_);
    // The last records, here.
    if (std::exception_ptr e = rows_.finish()) std::rethrow_exception(e);
    if (!rows_.run(batch_)) std::rethrow_exception(rows_.finish());
    if (!headerSeen_) failAt(file_, 1, "", "見出しの行がありません");
  }

 private:
  // Throws the first failure in the file's order: one of a call for an earlier record first.
  [[noreturn]] void fail(const std::exception_ptr& parsing) {
    if (std::exception_ptr e = rows_.finish()) std::rethrow_exception(e);
    if (rows_.run(batch_)) std::rethrow_exception(parsing);
    std::rethrow_exception(rows_.finish());
  }

  std::exception_ptr makeFailure(std::size_t line, std::string_view what) const {
    try {
      failAt(file_, line, "", what);
    } catch (...) {
      return std::current_exception();
    }
  }

  void parse(std::string_view piece) {
    // Only a quoted field holds a line break; a field is delivered in the piece of its closing quote.
    quoted_ = piece.find('"') != std::string_view::npos;
    const std::size_t used = csv_parse(&parser_, piece.data(), piece.size(), &Reader::onField, &Reader::onRecord, this);
    if (failure_) fail(failure_);
    if (used != piece.size())
      fail(makeFailure(lines_ + 1 + pendingBreaks_, csv_error(&parser_) == CSV_EPARSE
                                                        ? "CSV として読めません (引用符の前後に余計な文字があります)"
                                                        : "CSV として読めません"));
    // A field still open inside the parser (a quote not closed) is bounded too.
    if (csv_get_buffer_size(&parser_) > kMaxRecordBytes) fail(tooLarge());
    if (rows_.failed()) std::rethrow_exception(rows_.finish());
  }

  std::exception_ptr tooLarge() const {
    return makeFailure(lines_ + 1, fmt::format("1 件の記録が {} バイトを超えます", kMaxRecordBytes));
  }

  static void onField(void* bytes, std::size_t size, void* self) {
    auto& r = *static_cast<Reader*>(self);
    if (r.failure_) return;
    const auto* text = static_cast<const char*>(bytes);
    // Line breaks inside a quoted field move the lines after the record.
    if (r.quoted_) r.pendingBreaks_ += static_cast<std::size_t>(std::count(text, text + size, '\n'));
    const std::size_t i = r.fields_++;
    // Past the last column asked for, nothing of a record is kept.
    if (i >= r.kept_) return;
    Batch& b = r.batch_;
    if (!r.headerSeen_ || r.wanted_[i] != 0) {
      b.append(text, size);
      if (b.size - b.ends[b.ends.size() - 1 - i] > kMaxRecordBytes) r.failure_ = r.tooLarge();
    }
    b.ends.push_back(static_cast<std::uint32_t>(b.size));
  }

  // Called for every end of a record, and for every unquoted line break (with no fields for an
  // empty line, and for the LF of a CR LF).
  static void onRecord(int terminator, void* self) {
    auto& r = *static_cast<Reader*>(self);
    Batch& b = r.batch_;
    const std::size_t kept = std::min(r.fields_, r.kept_);
    const auto first = static_cast<std::uint32_t>(b.ends.size() - 1 - kept);
    const bool blank = r.fields_ == 0 || (r.fields_ == 1 && kept == 1 && b.ends[first] == b.ends[first + 1]);
    if (!r.failure_ && !blank) {
      if (!r.headerSeen_) {
        r.headerSeen_ = true;
        std::vector<std::string> names;
        for (std::uint32_t i = 0; i < r.fields_; ++i)
          names.emplace_back(b.text().substr(b.ends[first + i], b.ends[first + i + 1] - b.ends[first + i]));
        b.clear();
        try {
          const Header header(r.file_, std::move(names));
          r.onHeader_(header);
          r.wanted_.assign(header.wanted().begin(), header.wanted().end());
          r.kept_ = 0;
          for (std::size_t i = 0; i < r.wanted_.size(); ++i)
            if (r.wanted_[i]) r.kept_ = i + 1;
        } catch (...) {
          r.failure_ = std::current_exception();
        }
      } else {
        b.records.push_back({r.lines_ + 1, first, static_cast<std::uint32_t>(kept)});
      }
    } else {
      // Nothing of a blank line is kept.
      b.ends.resize(first + 1);
      b.size = b.ends.back();
    }
    r.lines_ += r.pendingBreaks_ + (terminator == '\n' ? 1 : 0);
    r.pendingBreaks_ = 0;
    r.fields_ = 0;
    // Handed on between records, so that no record is split.
    if (b.records.size() >= kBatchRecords && !r.failure_) {
      try {
        r.rows_.hand(b);
      } catch (...) {
        r.failure_ = std::current_exception();
      }
    }
  }

  std::string_view file_;
  const std::function<void(const Header&)>& onHeader_;
  RowThread rows_;
  csv_parser parser_{};
  Batch batch_;
  std::size_t fields_ = 0;       // of the record being read
  std::size_t kept_ = SIZE_MAX;  // the fields of a record kept: up to the last column asked for
  std::exception_ptr failure_;
  bool headerSeen_ = false;
  bool quoted_ = false;       // the piece being parsed holds a quote
  std::vector<char> wanted_;  // the columns whose fields are kept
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
