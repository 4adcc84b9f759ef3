// The display text of a document: editor files shown as expected, the values the program builds,
// and the text handed to the stream in pieces.
#include "oudia/display_text.h"

#include "oudia/oud_file.h"
#include "oudia/oud_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kestrune::oudia {
namespace {

const std::string kDir = std::string(KESTRUNE_FIXTURES) + "/oudia/";

std::string shown(const OudBox& node) {
  std::ostringstream out;
  writeDisplayText(out, node);
  return out.str();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Editor files with every form the display takes: lists of one line folded onto their key's line
// (but not a text with a comma, nor an operation's list around its own folded list), children
// grouped by type in the order each type first appears, a child type "@Key" beside the key's own
// values, empty nodes, station times and operations as element lists, fonts as maps where their
// text is one, typed defaults the file lacks, and lines after a child node.
TEST(DisplayText, EditorFilesAsExpected) {
  for (const char* name : {"notes.oud", "display-forms.oud2"}) {
    const std::string file = kDir + name;
    std::string expected = fileText(file.substr(0, file.rfind('.')) + ".display.txt");
    ASSERT_FALSE(expected.empty()) << name;
    expected.pop_back();  // the line break the command adds
    EXPECT_EQ(shown(*readOudFile(file)), expected) << name;
  }
}

TEST(DisplayText, ValuesTheProgramBuilds) {
  OuDia root;
  root.setAttrList("FileType", {});
  OudBox& train = root.appendChild(std::make_unique<Ressya>());
  EkiJikokuEntry stop;
  stop.stopType = 1;
  stop.dep = "06:30";
  stop.platformIndex = "-";
  train.setAttr("EkiJikoku", std::make_shared<EkiJikoku>(std::vector<EkiJikokuEntry>{stop}));
  train.setAttr("Operation0B", std::make_shared<Operation>(std::vector<std::string>{"5/$0"}));
  train.setAttr("Bikou", "a\nb");
  root.appendChild(std::make_unique<OudBox>("X")).setAttr("KFont", MapValue(boost::json::object{{"Facename", "A"}}));
  EXPECT_EQ(shown(root),
            "{\n"
            "  \"@FileType\": [],\n"
            "  \"Ressya\": [\n"
            "    {\n"
            "      \"@EkiJikoku\": [\n"
            "        [\n"
            "          {\n"
            "            \"stopType\": 1,\n"
            "            \"dep\": \"06:30\",\n"
            "            \"arr\": null,\n"
            "            \"platformIndex\": \"-\"\n"
            "          }\n"
            "        ]\n"
            "      ],\n"
            "      \"@Operation0B\": [\n"
            "        [\"5/$0\"]\n"
            "      ],\n"
            "      \"@Bikou\": [\"a\\nb\"]\n"
            "    }\n"
            "  ],\n"
            "  \"X\": [\n"
            "    {\n"
            "      \"@KFont\": [\n"
            "        {\n"
            "          \"Facename\": \"A\"\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(shown(OuDia()), "{}");
}

// The text of a large document is many times the file's size: it reaches the stream in pieces as
// it is made, never as one whole.
TEST(DisplayText, ReachesTheStreamInPieces) {
  class Pieces : public std::streambuf {
   public:
    size_t total = 0, largest = 0, count = 0;

   protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
      const auto size = static_cast<size_t>(n);
      total += size;
      largest = std::max(largest, size);
      ++count;
      return n;
    }
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof())) xsputn(nullptr, 1);
      return traits_type::not_eof(c);
    }
  };
  std::string text = "FileType=OuDiaSecond.1.09\nRosen.\nDia.\nKudari.\n";
  for (int i = 0; i < 3000; ++i)
    text += "Ressya.\nRessyabangou=" + std::to_string(i) + "\nEkiJikoku=1;600/601$0,2,1;610\n.\n";
  text += ".\n.\n.";
  const auto root = fromOud(text);
  Pieces pieces;
  std::ostream out(&pieces);
  writeDisplayText(out, *root);
  EXPECT_GT(pieces.total, size_t{1} << 20);
  EXPECT_GT(pieces.count, 10u);
  EXPECT_LT(pieces.largest, pieces.total / 10);
  // The same text as written whole.
  EXPECT_EQ(pieces.total, shown(*root).size());
}

}  // namespace
}  // namespace kestrune::oudia
