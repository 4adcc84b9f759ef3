#pragma once
// Encoded attribute values of a train node: the station-time value (EkiJikoku), the operation
// value (Operation), and the time formatting they share.
#include <boost/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::oudia {

// A time of day with hour and minute fields; the second is optional (0 when absent).
struct TimeOfDay {
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::optional<std::int64_t> second;
};

// OuDia time text of one time: HMM for version 1, HMMSS for version 2 (hour without leading
// zeros). Accepts a time-of-day value, a number (630 is 6:30:00, 630.5 is 6:30:50) or a text
// ("06:30", "6:30:15", "630", "63015"). Hours wrap at 24, minutes and seconds carry over.
// Throws kestrune::Error (kind input) for a text that cannot be read as a time.
std::string formatTime(std::string_view text, int version = 1);
std::string formatTime(const char* text, int version = 1);
std::string formatTime(const std::string& text, int version = 1);
std::string formatTime(double number, int version = 1);
std::string formatTime(std::int64_t number, int version = 1);
std::string formatTime(int number, int version = 1);
std::string formatTime(const TimeOfDay& time, int version = 1);
// A JSON string or number as above; an object with "hour" and "minute" (and optional
// "second") members as a time of day. Other kinds throw kestrune::Error (kind input).
std::string formatTime(const boost::json::value& value, int version = 1);
// Appends the time text to `out` (the writer's allocation-free path).
void appendFormattedTime(std::string& out, const boost::json::value& value, int version);

// A time as a file stores it, read by its length: 3 or 4 digits are HMM, 5 or 6 digits HMMSS,
// in either format version. The seconds after 0:00, or none for any other text (another
// length, a character that is not a digit, a minute or second above 59, an hour above 23).
std::optional<int> readFileTime(std::string_view text);

// An attribute value that the program builds and that renders its own OuDia text.
class ValueObject {
 public:
  virtual ~ValueObject() = default;
  std::string toOudValue(int version = 1) const {
    std::string out;
    appendOudValue(out, version);
    return out;
  }
  virtual void appendOudValue(std::string& out, int version) const = 0;
  // The value as the display text shows it: its element list.
  virtual boost::json::value displayValue() const = 0;
  // About the length of the text, for reserving the writer's buffer.
  virtual size_t textSizeEstimate() const = 0;
};

// One station of a train: stop type, arrival, departure and platform index. A time is null when
// absent, else a JSON string, number or time-of-day object (anything formatTime accepts); the
// platform index is null when absent, else a whole number or a text (such as "-").
struct EkiJikokuEntry {
  std::int64_t stopType = 0;
  boost::json::value dep;
  boost::json::value arr;
  boost::json::value platformIndex;

  boost::json::object toJson() const;
  void appendOudText(std::string& out, int version) const;
  bool operator==(const EkiJikokuEntry&) const = default;
};

// The station-time value: a sequence of entries, written as the entry texts joined by ",".
class EkiJikoku : public ValueObject {
 public:
  EkiJikoku() = default;
  explicit EkiJikoku(std::vector<EkiJikokuEntry> entries) : entries_(std::move(entries)) {}
  // Reads the OuDia text form ("1;630/631,2,1;640/"). Throws kestrune::Error (kind input) on a
  // piece whose stop type or platform is not a whole number or whose time part holds two "/".
  static EkiJikoku parse(std::string_view text);
  // Throws what parse throws for `text`, without building the value.
  static void check(std::string_view text);

  const std::vector<EkiJikokuEntry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  const EkiJikokuEntry& operator[](size_t i) const { return entries_[i]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  void appendOudValue(std::string& out, int version) const override;
  boost::json::value displayValue() const override;
  size_t textSizeEstimate() const override;

 private:
  std::vector<EkiJikokuEntry> entries_;
};

// The operation value: a sequence of texts, written joined by "," in every version.
class Operation : public ValueObject {
 public:
  Operation() = default;
  explicit Operation(std::vector<std::string> items) : items_(std::move(items)) {}
  // Splits the text at every ",".
  static Operation parse(std::string_view text);

  const std::vector<std::string>& items() const { return items_; }
  size_t size() const { return items_.size(); }
  const std::string& operator[](size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  void appendOudValue(std::string& out, int version) const override;
  boost::json::value displayValue() const override;
  size_t textSizeEstimate() const override;

 private:
  std::vector<std::string> items_;
};

}  // namespace kestrune::oudia
