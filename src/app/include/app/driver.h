#pragma once
// The conversion driver: one conversion at a time per App, from source to written file.
#include "common/progress.h"

#include <boost/json.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::cancel {
class Token;
}

namespace kestrune::shell {

class App;
class ConversionClaim;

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
  // Where the run's progress goes: its notes, the written file (Result), a failure (Failure; a
  // refusal is a Failure without a kind). nullptr: the App's page.
  progress::Sink* progress = nullptr;
  // Where a failure's message is printed besides (nullptr: nowhere).
  std::ostream* failureOut;
  // Stops the run at its next pause or fetch when requested (nullptr: the driver's own token,
  // which App::cancelConversion() requests).
  cancel::Token* cancel = nullptr;
  // The App's conversion, already claimed by the caller (nullptr: the driver claims it).
  ConversionClaim* claim = nullptr;
  // Site pages kept from an earlier run are reused while younger than this (0: never).
  double cacheAgeHours = 24;
  ConversionOptions();
};

// Runs one conversion (see the driver's documentation in driver.cpp) and returns its result, or
// std::nullopt when refused because another conversion of `app` runs ("他の路線を取得中です。" is
// reported). Any other failure is reported and rethrown; a cancelled run ends with
// Error(ErrorKind::cancelled, "中止しました") and no file. For source "json", sourceParams.jsonData may be
// the record (a map) or its JSON text (parsed keeping key order). The parameters are taken by
// value: a caller done with them moves them in, and a record text among them is let go as soon as
// it is parsed.
std::optional<ConversionResult> runConversionWithResult(App& app, const std::string& source,
                                                        boost::json::value sourceParams, const std::string& output,
                                                        const boost::json::value& outputParams,
                                                        const ConversionOptions& options = {});

// The same conversion, returning the full path of the written file only.
std::optional<std::string> runConversion(App& app, const std::string& source, const boost::json::value& sourceParams,
                                         const std::string& output, const boost::json::value& outputParams);
// The same, for the page's call getTrainData: the result is what the page was told.
void getTrainData(App& app, const std::string& source, const boost::json::value& sourceParams,
                  const std::string& output, const boost::json::value& outputParams);

// "前回の取得から N ページを再利用しました", and the line added to the error of a site run that
// ends with pages kept: "取得済みの N ページは保存されています。もう一度変換すると続きから取得します".
std::string reusedPagesNote(int pages);
std::string keptPagesNote(int pages);

// The output formats: "OuDiaSecond", "OuDia", "json".
std::vector<std::string> outputNames();

}  // namespace kestrune::shell
