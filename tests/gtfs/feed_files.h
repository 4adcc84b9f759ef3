#pragma once
// Small feeds written by the tests: the files of a feed as texts, put in a folder or a zip of the
// test's own, and what a loaded record holds, in a form the tests compare.
#include "model/json_form.h"
#include "sources/gtfs/feed.h"
#include "support/temp_folder.h"

#include <boost/json.hpp>
#include <zip.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrune::testing {

using FeedFiles = std::map<std::string, std::string>;

inline void writeFolder(const std::filesystem::path& folder, const FeedFiles& files) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, text] : files) std::ofstream(folder / name, std::ios::binary) << text;
}

// A zip of the files, each under `prefix` ("" or "feed/").
inline void writeZip(const std::filesystem::path& path, const FeedFiles& files, const std::string& prefix = "") {
  int code = 0;
  zip_t* z = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) throw std::runtime_error("cannot create the test zip");
  for (const auto& [name, text] : files) {
    zip_source_t* source = zip_source_buffer(z, text.data(), text.size(), 0);
    if (!source || zip_file_add(z, (prefix + name).c_str(), source, ZIP_FL_OVERWRITE) < 0)
      throw std::runtime_error("cannot add to the test zip");
  }
  if (zip_close(z) != 0) throw std::runtime_error("cannot write the test zip");
}

// A feed in a folder of the test's own.
class FolderFeed {
 public:
  explicit FolderFeed(const FeedFiles& files) { writeFolder(folder_.path(), files); }
  gtfs::Feed feed() const { return gtfs::Feed::open(folder_.path()); }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TempFolder folder_{"kestrune-gtfs"};
};

// The record's JSON value.
inline boost::json::object recordValue(const model::TrainData& data) {
  return boost::json::parse(model::write(data)).as_object();
}

inline std::string textOr(const boost::json::value& v, const char* nothing = "-") {
  return v.is_string() ? std::string(v.as_string()) : nothing;
}

// A train's stops as "NAME arr/dep DIR" ("-" for null), one text per stop.
inline std::vector<std::string> stopsOf(const boost::json::object& train) {
  std::vector<std::string> out;
  for (const auto& s : train.at("timetable").as_array()) {
    const auto& stop = s.as_object();
    out.push_back(textOr(stop.at("name")) + " " + textOr(stop.at("arr")) + "/" + textOr(stop.at("dep")) + " " +
                  textOr(stop.at("direction")));
  }
  return out;
}

inline std::vector<std::string> stationNames(const boost::json::object& record) {
  std::vector<std::string> out;
  for (const auto& s : record.at("stations").as_array()) out.push_back(textOr(s.as_object().at("name")));
  return out;
}

}  // namespace kestrune::testing
