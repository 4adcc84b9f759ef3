// Reading diagram files from disk: Shift_JIS with CR LF, UTF-8 with a byte-order mark.
#include "oudia/oud_file.h"

#include "oudia/oud_text.h"

#include <gtest/gtest.h>

namespace kestrune::oudia {
namespace {

const std::string kDir = std::string(KESTRUNE_FIXTURES) + "/oudia/";

TEST(OudFile, ReadsBothEncodings) {
  auto sjis = readOudFile(kDir + "line.oud");
  auto utf8 = readOudFile(kDir + "line.oud2");
  const std::string expected =
      "FileType=OuDia.1.02\nRosen.\nRosenmei=東西線\nEki.\nEkimei=葛西\n"
      "Ekijikokukeisiki=Jikokukeisiki_Hatsu\nEkikibo=Ekikibo_Ippan\n.\nDia.\nKudari.\nRessya.\n"
      "EkiJikoku=1;630/631,2\n.\n.\n.\n.\nFileTypeAppComment=Kestrune";
  EXPECT_EQ(toOud(*sjis, 1), expected);
  std::string expected2 = expected;
  expected2.replace(expected2.find("OuDia.1.02"), 10, "OuDiaSecond.1.09");
  expected2.replace(expected2.find("1;630/631,2"), 11, "1;63000/63100$0,2;$-");
  EXPECT_EQ(toOud(*utf8, 2), expected2);  // no byte-order mark left in the text
}

TEST(OudFile, UnreadableInputFails) {
  try {
    readOudFile(kDir + "no-such-file.oud");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), kind::os);
  }
  EXPECT_THROW(decodeOudBytes("Rosen.\n\x81"), Error);  // a lead byte without its trail byte
  EXPECT_EQ(decodeOudBytes("\xEF\xBB\xBFk=\xE6\x9D\xB1"), "k=\xE6\x9D\xB1");
}

}  // namespace
}  // namespace kestrune::oudia
