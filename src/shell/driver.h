#pragma once
// The conversion driver: one conversion at a time, from source to written file.
#include <boost/json.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::cancel {
class Token;
}

namespace kestrune::shell {

inline constexpr const char* kVersion = "ver 0.20.10.17";

// Runs one conversion (see the driver's documentation in driver.cpp). Returns nothing; a refusal
// ("他の路線を取得中です。") is reported on the page sink and returns; any other failure is
// reported on the page sink and standard output and then rethrown. For source "json",
// sourceParams.jsonData may be the record (a map) or its JSON text (parsed here, keeping key order).
void getTrainData(const std::string& source, const boost::json::value& sourceParams,
                  const std::string& output, const boost::json::value& outputParams);

// The same conversion, returning the full path of the written file, or std::nullopt when it was
// refused because another conversion runs (the command line prints the path).
std::optional<std::string> runConversion(const std::string& source, const boost::json::value& sourceParams,
                                         const std::string& output, const boost::json::value& outputParams);

// A finished conversion: the written file, what it holds (see summary.h) and warnings in words
// (no train in the result, the file could not be opened).
struct ConversionResult {
  std::string path;
  boost::json::object summary;
  std::vector<std::string> warnings;
  // What the run should tell besides (how many site pages came from the page cache).
  std::vector<std::string> notes;
};

struct ConversionOptions {
  // Where a failure's message is printed besides the page (nullptr: nowhere).
  std::ostream* failureOut;
  // Stops the run at its next pause or fetch when requested (nullptr: the driver's own token,
  // which cancelConversion() requests).
  cancel::Token* cancel = nullptr;
  // Site pages kept from an earlier run are reused while younger than this (0: never).
  double cacheAgeHours = 24;
  ConversionOptions();
};

// The conversion as the page shell and the command line run it: the result with its summary.
// Reports as getTrainData does; a cancelled run ends with Error("Cancelled", "中止しました") and no
// file. std::nullopt when refused because another conversion runs.
// The parameters are taken by value: a caller done with them moves them in, and a record text
// among them is let go as soon as it is parsed.
std::optional<ConversionResult> runConversionWithResult(const std::string& source,
                                                        boost::json::value sourceParams,
                                                        const std::string& output,
                                                        const boost::json::value& outputParams,
                                                        const ConversionOptions& options = {});

// "前回の取得から N ページを再利用しました", and the line added to the error of a site run that
// ends with pages kept: "取得済みの N ページは保存されています。もう一度変換すると続きから取得します".
std::string reusedPagesNote(int pages);
std::string keptPagesNote(int pages);

// Asks the running conversion to stop at its next pause or fetch; false when none runs.
bool cancelConversion();

// Whether a conversion is running now (the page asks this when it connects or reloads).
bool conversionRunning();

// Folder where output files are written (default: the program's folder).
void setOutputDir(const std::string& dir);
const std::string& outputDir();

// The folder that holds the running executable (asked of the system, not taken from argv[0]).
std::string programDirectory();

}  // namespace kestrune::shell
