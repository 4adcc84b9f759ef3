/*
 * Turns an ErrorKind into its printed name and builds the text of an error report. The stream
 * operator and Error::report() both take the name from errorKindName(), so a change to its table
 * shows in streamed kinds and in reports alike.
 */
#include "common/error.h"

#include <ostream>

namespace kestrune {

std::string_view errorKindName(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::general: return "Error";
    case ErrorKind::value: return "ValueError";
    case ErrorKind::key: return "KeyError";
    case ErrorKind::type: return "TypeError";
    case ErrorKind::runtime: return "RuntimeError";
    case ErrorKind::httpStatus: return "HTTPError";
    case ErrorKind::connection: return "URLError";
    case ErrorKind::timeout: return "TimeoutError";
    case ErrorKind::encode: return "UnicodeEncodeError";
    case ErrorKind::decode: return "UnicodeDecodeError";
    case ErrorKind::os: return "OSError";
    case ErrorKind::settings: return "SettingsError";
    case ErrorKind::cancelled: return "Cancelled";
    case ErrorKind::responseTooLarge: return "ResponseTooLarge";
    case ErrorKind::badStatusLine: return "BadStatusLine";
    case ErrorKind::remoteDisconnected: return "RemoteDisconnected";
    case ErrorKind::connectionReset: return "ConnectionResetError";
    case ErrorKind::incompleteRead: return "IncompleteRead";
    case ErrorKind::redirect: return "RedirectError";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "Error";
}

std::ostream& operator<<(std::ostream& out, ErrorKind kind) { return out << errorKindName(kind); }

// Error(ErrorKind::key, "id") gives "KeyError: id"; an empty message still leaves the name, the
// colon and the space.
std::string Error::report() const {
  std::string text(kindName());
  text += ": ";
  text += what();
  return text;
}

}  // namespace kestrune
