// Reading diagram files from disk: Shift_JIS or UTF-8, with or without a byte-order mark.
#include "oudia/oud_file.h"

#include "oudia/oud_text.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kestrune::oudia {
namespace {

const std::string kDir = std::string(KESTRUNE_FIXTURES) + "/oudia/";

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> crlfLines(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> rewrittenLines(const OudBox& root) {
  std::vector<std::string> lines;
  std::istringstream in(toOud(root, formatVersionOf(root), FileTypeLine::asStored));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Files as the editors leave them: a Shift_JIS file and its copy re-encoded as UTF-8 without a
// mark, an OuDiaSecond file with times without seconds, with and without its mark. Each comes back
// line for line, the FileType line, a comment full of "=", font lines with odd spacing, attribute
// lines after child nodes and empty station-time entries included.
TEST(OudFile, EditorFilesComeBackLineForLine) {
  struct Case {
    const char* file;
    const char* utf8Twin;  // the same document in UTF-8: the expected lines
    int version;
  };
  for (const Case& c :
       {Case{"notes.oud", "notes-utf8.oud", 1}, Case{"notes-utf8.oud", "notes-utf8.oud", 1},
        Case{"hmm-times.oud2", "hmm-times-nobom.oud2", 2}, Case{"hmm-times-nobom.oud2", "hmm-times-nobom.oud2", 2}}) {
    SCOPED_TRACE(c.file);
    auto root = readOudFile(kDir + c.file);
    EXPECT_EQ(formatVersionOf(*root), c.version);
    EXPECT_EQ(rewrittenLines(*root), crlfLines(fileBytes(kDir + c.utf8Twin)));
    const OudBox* rosen = root->child("Rosen");
    ASSERT_TRUE(rosen);
    EXPECT_EQ(rosen->text("Rosenmei"), "早瀬川線");
    EXPECT_TRUE(rosen->text("Comment").starts_with("===まえがき===="));  // the first "=" ends the key
  }
  // The times are read as the editor wrote them (hour and minute, no seconds).
  const auto file = readOudFile(kDir + "hmm-times.oud2");
  const OudBox* train = file->child("Rosen")->child("Dia")->child("Kudari")->child("Ressya");
  const EkiJikoku times = EkiJikoku::parse(train->text("EkiJikoku"));
  EXPECT_EQ(times[0].dep, "607");
  EXPECT_EQ(times[0].platformIndex, 0);
}

TEST(OudFile, EncodingIsDetected) {
  const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC";  // 東京 in UTF-8
  struct Case {
    std::string bytes, text;
  };
  for (const Case& c : {
           Case{"\xEF\xBB\xBFk=" + tokyo, "k=" + tokyo},  // a mark: UTF-8, the mark dropped
           Case{"k=" + tokyo, "k=" + tokyo},              // no mark, valid UTF-8 with non-ASCII
           Case{"k=\x93\x8C\x8B\x9E", "k=" + tokyo},      // not UTF-8: CP932
           Case{"k=\x87\x40", "k=\xE2\x91\xA0"},          // a CP932 extension (circled 1)
           Case{"k=abc", "k=abc"},                        // ASCII reads the same either way
           Case{"", ""},
       }) {
    EXPECT_EQ(decodeOudBytes(c.bytes), c.text) << c.bytes;
  }
  // UTF-8 bytes become the text where they are, with or without a mark: a file is never held twice.
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    std::string bytes = mark + "Rosenmei=" + tokyo + std::string(100, 'x');
    const char* held = bytes.data();
    const std::string text = decodeOudBytes(std::move(bytes));
    EXPECT_EQ(text.data(), held) << mark.size();
    EXPECT_EQ(text, "Rosenmei=" + tokyo + std::string(100, 'x'));
  }
}

// The editors write one backslash more after every two-byte Shift_JIS character whose second byte
// is 0x5C. Reading drops exactly that one; writing adds it back.
TEST(OudFile, EditorsBackslashAfterASecondByte5C) {
  struct Case {
    const char* label;
    std::string file;   // Shift_JIS bytes as the editors save them
    std::string plain;  // the same without the editors' backslashes
    std::string text;   // as read, in UTF-8
  } cases[] = {
      {"十村: the station name of an editor-saved file", "Ekimei=\x8F\x5C\x5C\x91\xBA", "Ekimei=\x8F\x5C\x91\xBA",
       "Ekimei=十村"},
      {"表 ソ ― in a row", "k=\x95\x5C\x5C\x83\x5C\x5C\x81\x5C\x5C", "k=\x95\x5C\x83\x5C\x81\x5C", "k=表ソ―"},
      {"a real backslash after 十 keeps its own", "k=\x8F\x5C\x5C\x5C", "k=\x8F\x5C\x5C", "k=十\\"},
      {"a backslash after ASCII and after a half-width kana stays", "k=a\\n\xB6\\", "k=a\\n\xB6\\", "k=a\\nｶ\\"},
      {"a backslash after a character whose second byte is not 5C stays", "k=\x82\xA0\\", "k=\x82\xA0\\", "k=あ\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(dropEditorBackslashes(c.file), c.plain);
    EXPECT_EQ(addEditorBackslashes(c.plain), c.file);
    EXPECT_EQ(decodeOudBytes(c.file), c.text);
  }
  // A file written without the escape (by an earlier Kestrune) reads the same: nothing to drop.
  EXPECT_EQ(decodeOudBytes("Ekimei=\x8F\x5C\x91\xBA\n"), "Ekimei=十村\n");
  // UTF-8 files are never touched: there the backslash is the text's own.
  EXPECT_EQ(decodeOudBytes("\xEF\xBB\xBFk=十\\\\"), "k=十\\\\");
}

TEST(OudFile, UnreadableBytesNameTheEncodingAndTheBytePosition) {
  // Positions count from 1 at the file's first byte; a byte-order mark counts.
  struct Case {
    std::string bytes, message;
  };
  for (const Case& c : {
           Case{"\xEF\xBB\xBFRosen.\nk=\xE6\x9D", "UTF-8 として読めないバイト列です (13 バイト目)"},
           Case{"\xEF\xBB\xBFk=\x93\x8C", "UTF-8 として読めないバイト列です (6 バイト目)"},  // Shift_JIS behind a mark
           Case{"\xEF\xBB\xBFk=\xC0\x80", "UTF-8 として読めないバイト列です (6 バイト目)"},  // overlong
           Case{"\xEF\xBB\xBFk=\xED\xA0\x80", "UTF-8 として読めないバイト列です (6 バイト目)"},  // surrogate
           Case{"\xEF\xBB\xBFk=\xF4\x90\x80\x80", "UTF-8 として読めないバイト列です (6 バイト目)"},
           Case{"Rosen.\nk=\x81",
                "CP932 として読めないバイト列です (10 バイト目)。UTF-8 としても読めません (10 バイト目)"},
           Case{"k=\x93\x8C\x93\x8C\x85\x40\x93\x8C",
                "CP932 として読めないバイト列です (7 バイト目)。UTF-8 としても読めません (3 バイト目)"},
           // The editors' backslashes before it count: positions are the file's own.
           Case{"k=\x8F\x5C\x5C\x8F\x5C\x5C\x85\x40",
                "CP932 として読めないバイト列です (9 バイト目)。UTF-8 としても読めません (3 バイト目)"},
       }) {
    EXPECT_ERROR(decodeOudBytes(c.bytes), ErrorKind::input, c.message);
  }
}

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
  EXPECT_ERROR(readOudFile(kDir + "no-such-file.oud"), ErrorKind::file,
               ::testing::StartsWith("ファイルが見つかりません: " + kDir + "no-such-file.oud"));
  // A folder is named as one, not read as an empty or endless file.
  EXPECT_ERROR(readOudFile(kDir), ErrorKind::file, ::testing::HasSubstr("フォルダーです"));
}

}  // namespace
}  // namespace kestrune::oudia
