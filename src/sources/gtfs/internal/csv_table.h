#pragma once
// One CSV file of a feed, read record by record (RFC 4180 through libcsv): a UTF-8 byte-order
// mark is dropped, CR LF and LF both end a record, blanks around unquoted fields are trimmed, and
// columns are found by their header names (others are ignored). Each record knows the line of the
// file on which it begins, for the messages.
#include "sources/gtfs/feed.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::gtfs {

// The longest record read (a guard against a quote that is never closed in a huge file).
inline constexpr std::size_t kMaxRecordBytes = 1 << 20;

// "stop_times.txt の 12 行目 (arrival_time): ..." as a kestrune::Error of kind input (the feed given).
[[noreturn]] void failAt(std::string_view file, std::size_t line, std::string_view field, std::string_view what);

// The header's columns. Only the fields of the columns asked for are kept in the rows.
class Header {
 public:
  Header(std::string_view file, std::vector<std::string> names)
      : file_(file), names_(std::move(names)), wanted_(names_.size(), false) {}
  // The column of that name; an input error naming the file, line 1 and the column when it is absent.
  std::size_t column(std::string_view name) const;
  std::optional<std::size_t> optional(std::string_view name) const;
  const std::vector<bool>& wanted() const { return wanted_; }

 private:
  std::string_view file_;
  std::vector<std::string> names_;
  mutable std::vector<bool> wanted_;
};

// One record: views of its fields, valid during the call it is handed to.
class Row {
 public:
  std::string_view file;
  std::size_t line = 0;
  // The field of a column asked for; empty when the record is shorter than the header.
  std::string_view operator[](std::size_t column) const {
    return column < count ? text.substr(ends[column], ends[column + 1] - ends[column]) : std::string_view();
  }
  std::string_view operator[](const std::optional<std::size_t>& column) const {
    return column ? (*this)[*column] : std::string_view();
  }
  // The field, which must not be empty (an input error naming the place otherwise).
  std::string_view required(std::size_t column, std::string_view name) const;
  [[noreturn]] void fail(std::string_view field, std::string_view what) const { failAt(file, line, field, what); }

  std::string_view text;                // the fields one after another
  const std::uint32_t* ends = nullptr;  // where each begins: count + 1 offsets into text
  std::size_t count = 0;
};

// Reads `file` of `feed`: `onHeader` once with the header, then `onRow` for each record, in order.
// A record that is no CSV fails with the file and line. A file with no header at all fails as a
// missing column would. The records of a large file are handed to `onRow` on a second thread
// while the next ones are parsed (one call at a time, in order); the first failure in the file's
// order is the one thrown, and no call is made after it.
void readTable(const Feed& feed, std::string_view file, const std::function<void(const Header&)>& onHeader,
               const std::function<void(const Row&)>& onRow);

}  // namespace kestrune::gtfs
