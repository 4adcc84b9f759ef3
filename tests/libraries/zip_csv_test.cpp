// The archive and CSV libraries as the program links them (Debian's packages on Linux, the
// cross-built static ones on Windows): a deflated entry of an archive made by another zip tool,
// read and split into RFC 4180 fields, and an archive whose path holds Japanese, written and read
// back through a UTF-8 name.
#include <csv.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::filesystem::path utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return {name.begin(), name.end()};
}

// The whole of entry `name` of an open archive, with its compression method.
std::string readEntry(zip_t* archive, const char* name, zip_uint16_t* method) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive, name, 0, &stat) != 0) {
    ADD_FAILURE() << "no entry " << name << ": " << zip_strerror(archive);
    return {};
  }
  *method = stat.comp_method;
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (file == nullptr) {
    ADD_FAILURE() << "cannot open " << name << ": " << zip_strerror(archive);
    return {};
  }
  std::string bytes(stat.size, '\0');
  const zip_int64_t read = zip_fread(file, bytes.data(), bytes.size());
  zip_fclose(file);
  EXPECT_EQ(read, static_cast<zip_int64_t>(stat.size));
  return bytes;
}

// Splits CSV text into rows with libcsv in its strict mode (a quote inside an unquoted field is
// an error), after the UTF-8 byte-order mark, which libcsv leaves in the first field.
Rows parseCsv(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  struct Collector {
    Rows rows;
    std::vector<std::string> row;
  } collector;
  const auto onField = [](void* field, size_t size, void* data) {
    static_cast<Collector*>(data)->row.emplace_back(static_cast<const char*>(field), size);
  };
  const auto onRow = [](int, void* data) {
    auto* c = static_cast<Collector*>(data);
    c->rows.push_back(std::move(c->row));
    c->row.clear();
  };
  csv_parser parser;
  EXPECT_EQ(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI), 0);
  const size_t parsed = csv_parse(&parser, text.data(), text.size(), onField, onRow, &collector);
  EXPECT_EQ(parsed, text.size()) << csv_strerror(csv_error(&parser));
  EXPECT_EQ(csv_fini(&parser, onField, onRow, &collector), 0) << csv_strerror(csv_error(&parser));
  csv_free(&parser);
  return collector.rows;
}

TEST(ZipAndCsvLibraries, ReadTheFieldsOfADeflatedEntryMadeByAnotherZipTool) {
  const std::string fixture = std::string(KESTRUNE_FIXTURES) + "/libraries/feed.zip";
  int error = 0;
  zip_t* archive = zip_open(fixture.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << "zip_open error " << error;
  EXPECT_EQ(zip_get_num_entries(archive, 0), 2);
  zip_uint16_t method = 0;
  const std::string text = readEntry(archive, "feed/stops.txt", &method);
  zip_close(archive);
  EXPECT_EQ(method, ZIP_CM_DEFLATE);  // so zlib's inflate did the reading

  const Rows rows = parseCsv(text);
  ASSERT_EQ(rows.size(), 41u);
  const Rows expected = {
      {"stop_id", "stop_name", "stop_desc", "platform_code"},
      // quoted: a comma, a doubled quote and a CR LF inside fields
      {"S1", "大宮, 西口", "He said \"hi\"\r\nnext line", "1"},
      // unquoted: the blanks around a field are not part of it
      {"S2", "上野", "", "2"},
      {"S3", "駅03", "", ""},
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;
  EXPECT_EQ(rows.back(), (std::vector<std::string>{"S40", "駅40", "", ""}));
}

TEST(ZipAndCsvLibraries, WriteAndReadAnArchiveUnderAJapaneseName) {
  const kestrune::testing::TempFolder temp("kestrune-zip");
  const std::filesystem::path folder = temp.path() / utf8Path("時刻表 フィード");
  std::filesystem::create_directory(folder);
  const std::string path = utf8Name(folder / utf8Path("路線.zip"));
  const std::string stops = "stop_id,stop_name\n" + std::string(200, 'x') + ",\"東京\"\n";

  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  ASSERT_NE(archive, nullptr) << "zip_open error " << error;
  zip_source_t* source = zip_source_buffer(archive, stops.data(), stops.size(), 0);
  ASSERT_NE(source, nullptr);
  const zip_int64_t index = zip_file_add(archive, "stops.txt", source, ZIP_FL_ENC_UTF_8);
  ASSERT_GE(index, 0) << zip_strerror(archive);
  ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9), 0);
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);

  // The name is the UTF-8 one, not its bytes read in another code page.
  ASSERT_TRUE(std::filesystem::is_regular_file(folder / utf8Path("路線.zip")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

  archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << "zip_open error " << error;
  zip_uint16_t method = 0;
  const std::string text = readEntry(archive, "stops.txt", &method);
  zip_close(archive);
  EXPECT_EQ(method, ZIP_CM_DEFLATE);
  EXPECT_EQ(text, stops);
  EXPECT_EQ(parseCsv(text), (Rows{{"stop_id", "stop_name"}, {std::string(200, 'x'), "東京"}}));
}

}  // namespace
