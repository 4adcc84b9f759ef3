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

// An attribute value that renders its own OuDia text. A value read from a file keeps the text
// it was read from and is written back as that text, in any version, until it is changed.
class ValueObject {
 public:
  virtual ~ValueObject() = default;
  std::string toOudValue(int version = 1) const {
    std::string out;
    appendOudValue(out, version);
    return out;
  }
  void appendOudValue(std::string& out, int version) const {
    if (hasReadText_)
      out += readText_;
    else
      appendOwnText(out, version);
  }
  // The value as the element list of the map form.
  virtual boost::json::value toDictValue() const = 0;
  // About the length of the text, for reserving the writer's buffer.
  size_t textSizeEstimate() const { return hasReadText_ ? readText_.size() : ownTextSizeEstimate(); }

  // Marks the value as read from `text` (which it was parsed from).
  void keepReadText(std::string text) {
    readText_ = std::move(text);
    hasReadText_ = true;
  }

 protected:
  // The text built from the value's elements.
  virtual void appendOwnText(std::string& out, int version) const = 0;
  virtual size_t ownTextSizeEstimate() const = 0;
  // Every access that can change the elements calls this: a changed value is written afresh.
  void changed() {
    hasReadText_ = false;
    readText_.clear();
  }

 private:
  std::string readText_;
  bool hasReadText_ = false;
};

// One station of a train: stop type, arrival, departure and platform index. A time is null when
// absent, else a JSON string, number or time-of-day object (anything formatTime accepts); the
// platform index is null when absent, else a whole number or a text (such as "-").
struct EkiJikokuEntry {
  std::int64_t stopType = 0;
  boost::json::value dep;
  boost::json::value arr;
  boost::json::value platformIndex;

  // From a map-form entry {"stopType": int, "dep": ..., "arr": ..., "platformIndex": ...}
  // ("stopType" required, the others optional). Throws kestrune::Error on other shapes.
  static EkiJikokuEntry fromJson(const boost::json::value& entry);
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
  // From a JSON text (parsed) or array of entries. Other kinds throw kestrune::Error (kind input).
  static EkiJikoku fromJson(const boost::json::value& value);

  std::vector<EkiJikokuEntry>& entries() {
    changed();
    return entries_;
  }
  const std::vector<EkiJikokuEntry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  EkiJikokuEntry& operator[](size_t i) {
    changed();
    return entries_[i];
  }
  const EkiJikokuEntry& operator[](size_t i) const { return entries_[i]; }
  void append(EkiJikokuEntry entry) {
    changed();
    entries_.push_back(std::move(entry));
  }
  auto begin() {
    changed();
    return entries_.begin();
  }
  auto end() {
    changed();
    return entries_.end();
  }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  boost::json::value toDictValue() const override;

 protected:
  void appendOwnText(std::string& out, int version) const override;
  size_t ownTextSizeEstimate() const override;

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
  // From a JSON text (split) or array of texts. Other kinds throw kestrune::Error (kind input).
  static Operation fromJson(const boost::json::value& value);

  std::vector<std::string>& items() {
    changed();
    return items_;
  }
  const std::vector<std::string>& items() const { return items_; }
  size_t size() const { return items_.size(); }
  const std::string& operator[](size_t i) const { return items_[i]; }
  void append(std::string item) {
    changed();
    items_.push_back(std::move(item));
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  boost::json::value toDictValue() const override;

 protected:
  void appendOwnText(std::string& out, int version) const override;
  size_t ownTextSizeEstimate() const override;

 private:
  std::vector<std::string> items_;
};

}  // namespace kestrune::oudia
