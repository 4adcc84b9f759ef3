#pragma once
// The conversion driver: one conversion at a time, from source to written file.
#include <boost/json.hpp>

#include <optional>
#include <string>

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

// Whether a conversion is running now (the page asks this when it connects or reloads).
bool conversionRunning();

// Folder where output files are written (default: the program's folder).
void setOutputDir(const std::string& dir);
const std::string& outputDir();

// The folder that holds the running executable (asked of the system, not taken from argv[0]).
std::string programDirectory();

}  // namespace kestrune::shell
