/*
 * Turns an error's kind into its printed name and puts that before the message. Reports and stream
 * output both take the name from errorKindName(), so their wording agrees.
 */
#include "common/error.h"

#include <ostream>

namespace kestrune {

std::string_view errorKindName(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::usage: return "使い方の誤り";
    case ErrorKind::input: return "入力エラー";
    case ErrorKind::file: return "ファイルエラー";
    case ErrorKind::network: return "通信エラー";
    case ErrorKind::service: return "サービスエラー";
    case ErrorKind::cancelled: return "中止";
    case ErrorKind::internal: return "内部エラー";
  }
  // Reached only by a number outside the enumeration that was cast to it.
  return "内部エラー";
}

std::ostream& operator<<(std::ostream& out, ErrorKind kind) { return out << errorKindName(kind); }

std::string Error::report() const {
  std::string text(kindName());
  text += ": ";
  text += what();
  return text;
}

}  // namespace kestrune
