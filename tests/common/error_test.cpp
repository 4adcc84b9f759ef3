/*
 * Checks how an error becomes text: the printed name of each kind in the table, and the report
 * that joins this name, a colon with a space, and the message. The names are compared as literals,
 * so renaming one in the program fails here until the table follows.
 */
#include "common/error.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using kestrune::Error;
using kestrune::ErrorKind;

// The printed names are what users, logs and the page see before each message; they must not drift.
TEST(Error, EveryKindHasItsPrintedName) {
  const std::pair<ErrorKind, const char*> names[] = {
      {ErrorKind::general, "Error"},
      {ErrorKind::value, "ValueError"},
      {ErrorKind::key, "KeyError"},
      {ErrorKind::type, "TypeError"},
      {ErrorKind::runtime, "RuntimeError"},
      {ErrorKind::httpStatus, "HTTPError"},
      {ErrorKind::connection, "URLError"},
      {ErrorKind::timeout, "TimeoutError"},
      {ErrorKind::encode, "UnicodeEncodeError"},
      {ErrorKind::decode, "UnicodeDecodeError"},
      {ErrorKind::os, "OSError"},
      {ErrorKind::settings, "SettingsError"},
      {ErrorKind::cancelled, "Cancelled"},
      {ErrorKind::responseTooLarge, "ResponseTooLarge"},
      {ErrorKind::badStatusLine, "BadStatusLine"},
      {ErrorKind::remoteDisconnected, "RemoteDisconnected"},
      {ErrorKind::connectionReset, "ConnectionResetError"},
      {ErrorKind::incompleteRead, "IncompleteRead"},
      {ErrorKind::redirect, "RedirectError"},
  };
  for (const auto& [kind, name] : names) {
    EXPECT_EQ(kestrune::errorKindName(kind), name);
    // The stream operator is checked beside errorKindName, so both ways of printing a kind must
    // give the same name.
    std::ostringstream shown;
    shown << kind;
    EXPECT_EQ(shown.str(), name);
  }
}

TEST(Error, ReportIsTheKindNameAndTheMessage) {
  EXPECT_EQ(Error(ErrorKind::value, "不正な値です").report(), "ValueError: 不正な値です");
  // Built from a message alone, an error gets the kind general, which prints as plain "Error".
  const Error plain("中止しました");
  EXPECT_EQ(plain.kind(), ErrorKind::general);
  EXPECT_EQ(plain.report(), "Error: 中止しました");
  EXPECT_EQ(plain.message(), "中止しました");
}

}  // namespace
