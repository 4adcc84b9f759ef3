// The conversion driver.
//
// One conversion, in this order: refuse when another one runs (the flag is an atomic
// test-and-set, released by a guard whatever happens); check the output and the converter's
// number-replacement pattern before the possibly long fetch; obtain the record from the source;
// rewrite its header and store the header's JSON lines as the `comment` option; build the output
// text; encode it completely; create a fresh file for it; report the file's path; open it when
// `openFile` is true. A failure is reported on the page sink as "<kind>: <message>\n" inside a
// list, printed on standard output, and rethrown. No file exists unless its whole text was ready.
#include "shell/driver.h"

#include "common/error.h"
#include "common/json_text.h"
#include "common/paths.h"
#include "oudia/json_to_oudia.h"
#include "shell/file_output.h"
#include "shell/open_file.h"
#include "shell/page_display.h"
#include "shell/record.h"
#include "shell/source_calls.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>

namespace kestrune::shell {
namespace {

std::atomic_flag conversionFlag = ATOMIC_FLAG_INIT;

struct FlagRelease {
  ~FlagRelease() { conversionFlag.clear(); }
};

struct OutputKind {
  const char* name;
  const char* extension;
  int version;  // OuDia format version; 0 for the JSON record
};
constexpr OutputKind kOutputs[] = {
    {"OuDiaSecond", "oud2", 2},
    {"OuDia", "oud", 1},
    {"json", "json", 0},
};

const OutputKind& findOutput(const std::string& output) {
  for (const auto& o : kOutputs)
    if (output == o.name) return o;
  throw Error(kind::value, "不正な出力形式です: " + output);
}

const boost::json::object& paramsMap(const boost::json::value& v, const char* what) {
  static const boost::json::object empty;
  if (v.is_null()) return empty;
  if (!v.is_object()) throw Error(kind::type, std::string(what) + " は map でなければなりません");
  return v.get_object();
}

std::string requiredText(const boost::json::object& params, std::string_view key) {
  const auto* v = params.if_contains(key);
  if (!v) throw Error(kind::key, "sourceParams に " + std::string(key) + " がありません");
  if (!v->is_string()) throw Error(kind::type, "sourceParams の " + std::string(key) + " はテキストでなければなりません");
  return std::string(v->get_string());
}

std::optional<std::string> optionalText(const boost::json::object& params, std::string_view key) {
  const auto* v = params.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw Error(kind::type, "sourceParams の " + std::string(key) + " はテキストでなければなりません");
  return std::string(v->get_string());
}

boost::json::object jsonRecord(const boost::json::object& params) {
  const auto* data = params.if_contains("jsonData");
  if (!data) throw Error(kind::key, "sourceParams に jsonData がありません");
  if (data->is_object()) return data->get_object();
  if (data->is_string()) {
    boost::json::value parsed;
    try {
      parsed = json::parse(data->get_string());
    } catch (const Error& e) {
      throw Error(kind::value, "jsonData: " + e.message());
    }
    if (parsed.is_object()) return std::move(parsed.get_object());
  }
  throw Error(kind::type, "jsonData が JSON の map (TrainData) ではありません");
}

boost::json::object obtainRecord(const std::string& source, const boost::json::object& params) {
  if (source == "ekitan")
    return getEkitanTrainData(requiredText(params, "lineName"), requiredText(params, "lineId"),
                              requiredText(params, "inputDate"), optionalText(params, "loopStation"),
                              optionalText(params, "loopStationPos"));
  if (source == "ODPTchallenge" || source == "ODPTcenter")
    return getODPTTrainData(requiredText(params, "lineId"), source);
  return jsonRecord(params);  // findSource has ruled out every other source
}

void reportFailure(const std::string& kindName, const std::string& message) {
  pageDisplay::error({boost::json::array{boost::json::string(kindName + ": " + message + "\n")}});
  std::cout << message << std::endl;
}

std::mutex& dirMutex() {
  static std::mutex m;
  return m;
}
std::string& dirRef() {
  static std::string d;
  return d;
}

std::string convertAndWrite(const std::string& source, const boost::json::value& sourceParams,
                            const std::string& output, const boost::json::value& outputParams) {
  const SourceInfo* info = findSource(source);
  if (!info) throw Error(kind::value, "不正な取得元です: " + source);
  const OutputKind& out = findOutput(output);
  const auto& params = paramsMap(sourceParams, "sourceParams");
  boost::json::object options = paramsMap(outputParams, "outputParams");
  // The driver sets `comment` itself; the converter's options are checked now, before a possibly
  // long fetch, with the same errors the conversion would raise.
  options["comment"] = boost::json::array();
  if (out.version != 0) oudia::checkOptions(options);

  boost::json::object record = obtainRecord(source, params);

  auto* header = record.if_contains("railwayData");
  if (!header) throw Error(kind::key, "レコードに railwayData がありません");
  if (!header->is_object()) throw Error(kind::type, "レコードの railwayData が map ではありません");
  boost::json::object newHeader = rewriteHeader(header->get_object(), *info);
  *header = newHeader;  // keeps its place in the record
  options["comment"] = commentLines(newHeader);

  std::string bytes;
  if (out.version == 0) {
    bytes = toCrLf(recordText(record));
  } else {
    std::string text = oudia::convertToOudText(record, options, out.version);
    if (out.version == 2)
      bytes = "\xEF\xBB\xBF" + toCrLf(text);
    else
      bytes = toCrLf(encodeOudiaText(text));
  }

  const std::string path = writeNewFile(outputDir(), source, newHeader, out.extension, bytes);
  pageDisplay::message({boost::json::string("ファイルを書き出しました: " + path)});

  if (const auto* open = options.if_contains("openFile"); open && open->is_bool() && open->get_bool()) {
    // The file is written; failing to open it is reported but does not undo the conversion.
    try {
      openWithOpener(path);
    } catch (const Error& e) {
      reportFailure(e.kind(), e.message());
    } catch (const std::exception& e) {
      reportFailure("Error", e.what());
    }
  }
  return path;
}

}  // namespace

std::optional<std::string> runConversion(const std::string& source, const boost::json::value& sourceParams,
                                         const std::string& output, const boost::json::value& outputParams) {
  if (conversionFlag.test_and_set()) {
    pageDisplay::error({boost::json::string("他の路線を取得中です。")});
    return std::nullopt;
  }
  FlagRelease release;
  try {
    return convertAndWrite(source, sourceParams, output, outputParams);
  } catch (const Error& e) {
    reportFailure(e.kind(), e.message());
    throw;
  } catch (const std::exception& e) {
    reportFailure("Error", e.what());
    throw;
  }
}

void getTrainData(const std::string& source, const boost::json::value& sourceParams,
                  const std::string& output, const boost::json::value& outputParams) {
  runConversion(source, sourceParams, output, outputParams);
}

bool conversionRunning() { return conversionFlag.test(); }

void setOutputDir(const std::string& dir) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(paths::fromUtf8(dir), ec);
  std::lock_guard l(dirMutex());
  dirRef() = ec ? dir : paths::toUtf8(absolute.lexically_normal());
}

const std::string& outputDir() {
  std::lock_guard l(dirMutex());
  if (dirRef().empty()) dirRef() = programDirectory();
  return dirRef();
}

std::string programDirectory() { return paths::toUtf8(paths::executableDirectory()); }

}  // namespace kestrune::shell
