#include "app/file_output.h"

#include "common/error.h"
#include "shell_test_support.h"
#include "support/expect_error.h"
#include "text/json_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Lt;
using ::testing::SizeIs;
using testing::TempDir;

boost::json::object header(std::string_view text) { return json::parse(text).as_object(); }

// The parts come in a fixed order, whatever the order of the header's keys: source, name, created
// (改正), version (作成), inputDate (作成). In the ODPTchallenge row version precedes created in the
// JSON, yet the result is _d4改正_d3作成. An absent field adds nothing, but a null one counts as
// present: the last row gives _null作成, and its ["a"] becomes [_a_] because both quotes are
// replaced.
TEST(FileName, BaseNames) {
  struct Case {
    const char* source;
    const char* header;
    const char* expected;
  } cases[] = {
      {"ekitan", R"({"name":"A線","created":"d1","inputDate":"d2"})", "ekitanA線_d1改正_d2作成"},
      {"ODPTchallenge", R"({"name":"東京メトロ銀座線","version":"d3","created":"d4"})",
       "ODPTchallenge東京メトロ銀座線_d4改正_d3作成"},
      {"json", R"({"name":"B線"})", "jsonB線"},
      {"json", R"({"name":"C線","created":"ver 0.20.10.17"})", "jsonC線_ver 0.20.10.17改正"},
      // The wave dash becomes the fullwidth tilde; characters a file name cannot hold become "_".
      {"json", "{\"name\":\"渋谷\u301c横浜\"}", "json渋谷\uff5e横浜"},
      {"json", R"({"name":"a\\b/c:d*e?f\"g<h>i|j\u0001k\u007fl"})", "jsona_b_c_d_e_f_g_h_i_j_k_l"},
      {"json", R"({"name":"../../etc/passwd"})", "json.._.._etc_passwd"},
      // Every part from the header is cleaned, and a value that is not a text is its JSON text.
      {"json", R"({"name":"D線","created":"2020/10/01","inputDate":"x\u301cy"})",
       "jsonD線_2020_10_01改正_x\uff5ey作成"},
      {"json", R"({"name":"E線","created":20201001,"version":null,"inputDate":["a"]})",
       "jsonE線_20201001改正_null作成_[_a_]作成"},
  };
  for (const auto& c : cases) EXPECT_EQ(baseFileName(c.source, header(c.header)), c.expected) << c.header;
}

TEST(FileName, HeaderWithoutNameIsAnError) {
  EXPECT_ERROR(baseFileName("json", header(R"({"created":"x"})")), ErrorKind::input, HasSubstr("name"));
}

TEST(FileName, TakenNamesGetTheNextNumber) {
  TempDir dir;
  auto h = header(R"({"name":"A線","created":"d1"})");
  const std::string d = dir.path.string();
  // createFilePath only proposes a path and reserves nothing: the write that follows still gets
  // the unnumbered name.
  EXPECT_EQ(createFilePath(d, "json", h, "json"), paths::toUtf8(dir.at("jsonA線_d1改正.json")));
  EXPECT_EQ(writeNewFile(d, "json", h, "json", "one"), paths::toUtf8(dir.at("jsonA線_d1改正.json")));
  EXPECT_EQ(createFilePath(d, "json", h, "json"), paths::toUtf8(dir.at("jsonA線_d1改正 (1).json")));
  // Another extension is another name.
  EXPECT_EQ(createFilePath(d, "json", h, "oud"), paths::toUtf8(dir.at("jsonA線_d1改正.oud")));
  // A name that appears between the check and the creation is skipped, not overwritten.
  testing::writeBytes(dir.at("jsonA線_d1改正 (1).json"), "taken");
  // The plain name and (1) are both taken now, so the count goes on to (2); the reads below show
  // that neither earlier file was changed.
  EXPECT_EQ(writeNewFile(d, "json", h, "json", "two"), paths::toUtf8(dir.at("jsonA線_d1改正 (2).json")));
  EXPECT_EQ(testing::readBytes(dir.at("jsonA線_d1改正.json")), "one");
  EXPECT_EQ(testing::readBytes(dir.at("jsonA線_d1改正 (1).json")), "taken");
  EXPECT_EQ(testing::readBytes(dir.at("jsonA線_d1改正 (2).json")), "two");
}

// A line name longer than a file name may hold (in bytes or UTF-16 units) is shortened at a
// character's start; the source, the dates, the number and the extension stay whole.
TEST(FileName, ALongNameIsShortenedToFit) {
  TempDir dir;
  for (size_t count : {size_t{300}, size_t{1'000'000}}) {
    std::string name;
    for (size_t i = 0; i < count; ++i) name += "線";
    const boost::json::object h{{"name", name}, {"created", "20240401"}, {"inputDate", "20240415"}};
    const std::string first =
        paths::toUtf8(paths::fromUtf8(writeNewFile(dir.path.string(), "json", h, "oud2", "1")).filename());
    const std::string second =
        paths::toUtf8(paths::fromUtf8(writeNewFile(dir.path.string(), "json", h, "oud2", "2")).filename());
    for (const auto& written : {first, second}) {
      EXPECT_LE(written.size(), 255u) << count;
      EXPECT_EQ(written.rfind("json線線線", 0), 0u) << written;
      EXPECT_THAT(written, HasSubstr("線…_20240401改正_20240415作成")) << written;
    }
    EXPECT_THAT(second, EndsWith("作成 (1).oud2"));
    EXPECT_EQ(testing::readBytes(dir.path / paths::fromUtf8(second)), "2");
    EXPECT_EQ(createFilePath(dir.path.string(), "json", h, "oud2"),
              paths::toUtf8(dir.path / paths::fromUtf8(first.substr(0, first.size() - 5) + " (2).oud2")));
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) std::filesystem::remove(e.path());
  }
}

TEST(FileName, AVeryLongNameIsShownShortInTheError) {
  TempDir dir;
  // A name of 3 MB under a regular file, which cannot hold a file.
  std::string huge;
  for (int i = 0; i < 1'000'000; ++i) huge += "線";
  testing::writeBytes(dir.path / "plain", "x");
  EXPECT_ERROR(writeNewFile((dir.path / "plain").string(), "json", {{"name", huge}}, "json", "x"), ErrorKind::file,
               AllOf(HasSubstr("線線線…"), SizeIs(Lt(1200u))));
}

TEST(FileOutput, WriteFailureLeavesNoFile) {
  TempDir dir;
  // Writing into a folder whose parent does not exist fails before anything is created.
  EXPECT_ERROR(writeNewFile((dir.path / "missing" / "deeper").string(), "json", header(R"({"name":"A"})"), "json", "x"),
               ErrorKind::file, HasSubstr("書き込み先のフォルダーがありません"));
  EXPECT_TRUE(dir.names().empty());
  // A missing folder whose parent exists is made (the default folder in Documents is made so).
  const auto made = dir.path / "made";
  EXPECT_EQ(writeNewFile(made.string(), "json", header(R"({"name":"A"})"), "json", "x"),
            paths::toUtf8(made / "jsonA.json"));
}

// Only a \n without a \r before it gains one. In "a\r\nb\n" the first break stays as it is and the
// second is completed, so text that already has CRLF is not doubled.
TEST(FileOutput, LineBreaksBecomeCrLfOnce) {
  EXPECT_EQ(toCrLf("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
  EXPECT_EQ(toCrLf("a\r\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(toCrLf("\n"), "\r\n");
  EXPECT_EQ(toCrLf("no break"), "no break");
}

TEST(OudiaEncoding, WaveDashAndFullwidthTildeBothBecome8160) {
  // The expected literal is split because a hex escape takes in every hex digit that follows:
  // "\x60B" would be read as one number, not as 0x60 and the letter B.
  EXPECT_EQ(encodeOudiaText("A\u301cB\uff5eC"),
            "A\x81\x60"
            "B\x81\x60"
            "C");
  // The line break stays a bare \n: encoding does not do the work of toCrLf.
  EXPECT_EQ(encodeOudiaText("Ekimei=東京\nx"), "Ekimei=\x93\x8c\x8b\x9e\nx");
}

TEST(OudiaEncoding, UnencodableCharacterNamesItsPlace) {
  auto document = [](std::string_view station, std::string_view note) {
    return "FileType=OuDia.1.02\n"
           "Rosen.\n"
           "Rosenmei=A線\n"
           "Eki.\n"
           "Ekimei=" +
           std::string(station) +
           "\n"
           ".\n"
           "Dia.\n"
           "DiaName=平日\n"
           "Kudari.\n"
           "Ressya.\n"
           "Houkou=Kudari\n"
           "Bikou=" +
           std::string(note) +
           "\n"
           "Ressyabangou=123M\n"
           ".\n"
           ".\n"
           ".\n"
           ".\n"
           ".";
  };
  struct Case {
    std::string text;
    std::vector<std::string> parts;
  } cases[] = {
      {document("本\uff0d町", "注意"), {"「\uff0d」", "U+FF0D", "5 行目", "駅名「本\uff0d町」", "OuDiaSecond"}},
      {document("本町", "\u2460注意"),
       {"「\u2460」", "U+2460", "12 行目", "列車番号「123M」", "備考「\u2460注意」", "OuDiaSecond"}},
  };
  for (const auto& c : cases) {
    EXPECT_ERROR(encodeOudiaText(c.text), ErrorKind::input, kestrune::testing::containsAll(c.parts));
  }
}

}  // namespace
}  // namespace kestrune::shell

namespace kestrune::shell {
namespace {

// The file takes its name only when whole, and never one that another program took meanwhile:
// the bytes wait in "<name>.part", which ends in no output's extension.
TEST(FileOutput, TheFileTakesAFreeNameOnlyOnceWhole) {
  TempDir dir;
  const auto h = header(R"({"name":"A"})");
  std::vector<std::string> seen;
  const std::string path = writeNewFile(dir.path.string(), "json", h, "json", "whole", [&] {
    seen = dir.names();
    // Another program takes the name while the bytes wait.
    testing::writeBytes(dir.at("jsonA.json"), "theirs");
  });
  EXPECT_EQ(seen, std::vector<std::string>{"jsonA.json.part"});
  EXPECT_EQ(path, paths::toUtf8(dir.at("jsonA (1).json")));
  EXPECT_EQ(testing::readBytes(dir.at("jsonA.json")), "theirs");
  EXPECT_EQ(testing::readBytes(dir.at("jsonA (1).json")), "whole");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"jsonA (1).json", "jsonA.json"}));

  // A temporary file left by a run that died does not take the name, nor stop the next run.
  testing::writeBytes(dir.at("jsonA (2).json.part"), "cut sh");
  EXPECT_EQ(writeNewFile(dir.path.string(), "json", h, "json", "next"), paths::toUtf8(dir.at("jsonA (2).json")));
  EXPECT_EQ(testing::readBytes(dir.at("jsonA (2).json.part")), "cut sh");

  // A failure between the write and the move leaves neither file.
  TempDir other;
  EXPECT_THROW(writeNewFile(other.path.string(), "json", h, "json", "x", [] { throw Error(ErrorKind::file, "stop"); }),
               Error);
  EXPECT_TRUE(other.names().empty());
}

}  // namespace
}  // namespace kestrune::shell
