#include "survey/survey_table.h"

#include <gtest/gtest.h>

#include "tests/support/run.h"
#include "tests/survey/dbf_fixture.h"

namespace survey::table {
namespace {

using survey_test::BuildTable;
using survey_test::SurveyTableDef;
using survey_test::TableDef;

class SurveyTableTest : public ::testing::Test {
 protected:
  // Writes `bytes` as the table file and opens it.
  SurveyTable Open(const std::string& bytes) {
    dir_.WriteFile("SURVEY.DBF", bytes);
    SurveyTable table;
    table.file_name = dir_ / "SURVEY.DBF";
    OpenSurveyTable(table);
    return table;
  }

  kit_test::ScratchDir dir_;
};

const std::vector<std::vector<std::string>> kRecords = {
    {"JANE DOE", "19891009", "YES", " 42"},
    {"JOE; rm -rf ~", "19891010", "NO", "  7"},
    {"MAX", "        ", "MAYBE", "   "},
};

TEST_F(SurveyTableTest, ReadsFieldsByPositionAtFullWidth) {
  SurveyTable t = Open(BuildTable(SurveyTableDef(kRecords)));
  ASSERT_TRUE(t.TableOk) << t.TableError;
  EXPECT_EQ(t.TableError, 0);
  EXPECT_EQ(t.record_count, 3);
  EXPECT_EQ(t.header_length, 32 * 5 + 1);
  EXPECT_EQ(t.record_length, 1 + 10 + 8 + 5 + 3);
  ASSERT_EQ(FieldCount(t), 4);
  const std::uint16_t offsets[] = {1, 11, 19, 24};
  const char types[] = {'C', 'D', 'C', 'N'};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t.fields[i].offset, offsets[i]) << i;
    EXPECT_EQ(t.fields[i].type, types[i]) << i;
  }
  ReadSurveyRecord(t, 1);
  ASSERT_TRUE(t.TableOk);
  EXPECT_EQ(SurveyFieldText(t, 1), "JANE DOE  ");
  EXPECT_EQ(SurveyFieldText(t, 2), "19891009");
  EXPECT_EQ(SurveyFieldText(t, 3), "YES  ");
  EXPECT_EQ(SurveyFieldText(t, 4), " 42");
  ReadSurveyRecord(t, 3);
  ASSERT_TRUE(t.TableOk);
  EXPECT_EQ(SurveyFieldText(t, 1), "MAX       ");
  EXPECT_EQ(SurveyFieldText(t, 2), "        ");
  ReadSurveyRecord(t, 2);
  ASSERT_TRUE(t.TableOk);
  EXPECT_EQ(SurveyFieldText(t, 1), "JOE; rm -r");
  // Field numbers outside the table give nothing.
  EXPECT_EQ(SurveyFieldText(t, 0), "");
  EXPECT_EQ(SurveyFieldText(t, 5), "");
}

TEST_F(SurveyTableTest, TablesOfOtherProgramsOpen) {
  struct Case { const char* name; std::uint8_t version; std::size_t extra; std::vector<bool> deleted; };
  const Case cases[] = {
      {"memo table", 0x83, 0, {}},
      {"one byte after the terminator", 0x03, 1, {}},
      {"a long gap before record 1", 0x03, 263, {}},
      {"records marked deleted", 0x03, 0, {true, false, true}},
  };
  for (const Case& c : cases) {
    TableDef def = SurveyTableDef(kRecords);
    def.version = c.version;
    def.extra_header_bytes = c.extra;
    def.deleted = c.deleted;
    SurveyTable t = Open(BuildTable(def));
    ASSERT_TRUE(t.TableOk) << c.name << ": " << t.TableError;
    EXPECT_EQ(t.header_length, 32 * 5 + 1 + c.extra) << c.name;
    for (std::int32_t n = 1; n <= 3; ++n) {
      ReadSurveyRecord(t, n);
      ASSERT_TRUE(t.TableOk) << c.name << " record " << n;
      std::string name = kRecords[static_cast<std::size_t>(n - 1)][0];
      name.resize(10, ' ');
      EXPECT_EQ(SurveyFieldText(t, 1), name) << c.name << " record " << n;
      const bool deleted = static_cast<std::size_t>(n - 1) < c.deleted.size() && c.deleted[static_cast<std::size_t>(n - 1)];
      EXPECT_EQ(t.record[0], deleted ? '*' : ' ') << c.name << " record " << n;
    }
  }
}

// Some writers end the descriptor list at the header length with another
// byte than 0x0D, or with no byte at all: the list is read up to there.
TEST_F(SurveyTableTest, DescriptorListEndingAtTheHeaderLength) {
  const std::string good = BuildTable(SurveyTableDef(kRecords));
  auto last_byte = [&good](char byte) {
    std::string s = good;
    s[32 * 5] = byte;
    return s;
  };
  std::string no_byte = good;
  no_byte.erase(32 * 5, 1);
  no_byte[8] = static_cast<char>(32 * 5);
  struct Case { const char* name; std::string bytes; std::uint16_t header_length; };
  const Case cases[] = {
      {"line feed in the terminator's place", last_byte('\x0A'), 32 * 5 + 1},
      {"NUL in the terminator's place", last_byte('\0'), 32 * 5 + 1},
      {"no byte after the last descriptor", no_byte, 32 * 5},
  };
  for (const Case& c : cases) {
    SurveyTable t = Open(c.bytes);
    ASSERT_TRUE(t.TableOk) << c.name << ": " << t.TableError;
    EXPECT_EQ(t.header_length, c.header_length) << c.name;
    ASSERT_EQ(FieldCount(t), 4) << c.name;
    for (std::int32_t n = 1; n <= 3; ++n) {
      ReadSurveyRecord(t, n);
      ASSERT_TRUE(t.TableOk) << c.name << " record " << n;
      const auto& record = kRecords[static_cast<std::size_t>(n - 1)];
      std::string name = record[0];
      name.resize(10, ' ');
      EXPECT_EQ(SurveyFieldText(t, 1), name) << c.name << " record " << n;
      EXPECT_EQ(SurveyFieldText(t, 2), record[1]) << c.name << " record " << n;
      EXPECT_EQ(SurveyFieldText(t, 4), record[3]) << c.name << " record " << n;
    }
  }
}

// A table of n one-character fields.
TableDef ManyFields(std::size_t n) {
  TableDef def;
  def.fields.assign(n, {'C', 1, 0});
  def.records = {std::vector<std::string>(n, "x")};
  return def;
}

TEST_F(SurveyTableTest, AtMost128Fields) {
  SurveyTable t = Open(BuildTable(ManyFields(128)));
  ASSERT_TRUE(t.TableOk) << t.TableError;
  EXPECT_EQ(FieldCount(t), 128);
  EXPECT_EQ(t.header_length, 4129);
  ReadSurveyRecord(t, 1);
  EXPECT_EQ(SurveyFieldText(t, 128), "x");

  t = Open(BuildTable(ManyFields(129)));
  EXPECT_FALSE(t.TableOk);
  EXPECT_EQ(t.TableError, kNotATable);
  EXPECT_FALSE(t.file.IsOpen());
}

TEST_F(SurveyTableTest, DamagedOrForeignFilesAreRefused) {
  const std::string good = BuildTable(SurveyTableDef(kRecords));
  auto with = [&good](std::size_t at, char byte) {
    std::string s = good;
    s[at] = byte;
    return s;
  };
  struct Case { const char* name; std::string bytes; int error; };
  const Case cases[] = {
      {"empty file", "", kNotATable},
      {"a few garbage bytes", "\x03garbage", kNotATable},
      {"text file", std::string(200, 'A'), kNotATable},
      {"older layout", with(0, '\x02'), kNotATable},
      {"unknown version", with(0, '\x30'), kNotATable},
      {"header cut short", good.substr(0, 100), kNotATable},
      {"header length beyond the read block", with(9, '\x20'), kNotATable},
      {"header length inside the fixed part", with(9, '\0').replace(8, 1, "\x10"), kNotATable},
      // Two bytes left after the last descriptor: neither a terminator nor
      // the header's end.
      {"no terminator in the header", with(32 * 5, 'X').replace(8, 1, "\xA2"), kNotATable},
      {"header ends inside a descriptor", with(8, '\x50'), kNotATable},  // 80: mid descriptor 2
      {"fields wider than the record", with(10, '\x10'), kNotATable},
      {"field type F first", with(32 + 11, 'F'), kBadFieldType},
      {"lower-case type", with(64 + 11, 'c'), kBadFieldType},
      {"type zero", with(96 + 11, '\0'), kBadFieldType},
  };
  for (const Case& c : cases) {
    SurveyTable t = Open(c.bytes);
    EXPECT_FALSE(t.TableOk) << c.name;
    EXPECT_EQ(t.TableError, c.error) << c.name;
    EXPECT_FALSE(t.file.IsOpen()) << c.name;
  }
  SurveyTable missing;
  missing.file_name = dir_ / "NOSUCH.DBF";
  OpenSurveyTable(missing);
  EXPECT_FALSE(missing.TableOk);
  EXPECT_EQ(missing.TableError, 2);
}

TEST_F(SurveyTableTest, TerminatorBeyondTheHeaderLengthIsNotSought) {
  // Two fields, but the header length stops after the first descriptor:
  // the real terminator further on must not be reached. A header that ends
  // at the first descriptor's end, or one byte after it, holds that one
  // field; one that ends inside the second descriptor is refused.
  TableDef def = SurveyTableDef(kRecords);
  def.fields.resize(2);
  std::string bytes = BuildTable(def);
  struct Case { int header_length; int error; int fields; };
  const Case cases[] = {{64, 0, 1}, {65, 0, 1}, {66, kNotATable, 0}, {95, kNotATable, 0}};
  for (const Case& c : cases) {
    bytes[8] = static_cast<char>(c.header_length);
    SurveyTable t = Open(bytes);
    EXPECT_EQ(t.TableError, c.error) << c.header_length;
    EXPECT_EQ(FieldCount(t), c.fields) << c.header_length;
  }
}

TEST_F(SurveyTableTest, RecordNumbersOutsideTheTable) {
  SurveyTable t = Open(BuildTable(SurveyTableDef(kRecords)));
  ASSERT_TRUE(t.TableOk);
  ReadSurveyRecord(t, 2);
  const std::vector<std::uint8_t> before = t.record;
  for (std::int32_t n : {0, -1, 4, INT32_MAX, INT32_MIN}) {
    ReadSurveyRecord(t, n);
    EXPECT_EQ(t.TableError, kNoSuchRecord) << n;
    EXPECT_FALSE(t.TableOk) << n;
    EXPECT_EQ(t.record, before) << n;
  }
  ReadSurveyRecord(t, 1);
  EXPECT_TRUE(t.TableOk);
}

TEST_F(SurveyTableTest, ShortAndMissingRecordsKeepTheFormerBytes) {
  TableDef def = SurveyTableDef(kRecords);
  def.end_marker = false;
  std::string bytes = BuildTable(def);
  // Record 3 loses everything after its name; the count claims 1000 records.
  bytes.resize(bytes.size() - 16);
  bytes[4] = static_cast<char>(0xE8);
  bytes[5] = 0x03;
  SurveyTable t = Open(bytes);
  ASSERT_TRUE(t.TableOk);
  EXPECT_EQ(t.record_count, 1000);
  ReadSurveyRecord(t, 2);
  ReadSurveyRecord(t, 3);
  EXPECT_TRUE(t.TableOk);
  EXPECT_EQ(SurveyFieldText(t, 1), "MAX       ");
  EXPECT_EQ(SurveyFieldText(t, 2), "19891010");  // record 2's date stays
  EXPECT_EQ(SurveyFieldText(t, 3), "NO   ");
  const std::vector<std::uint8_t> before = t.record;
  ReadSurveyRecord(t, 4);
  EXPECT_FALSE(t.TableOk);
  EXPECT_EQ(t.TableError, 100);
  EXPECT_EQ(t.record, before);
  ReadSurveyRecord(t, 1000);
  EXPECT_EQ(t.TableError, 100);
  EXPECT_EQ(t.record, before);
}

TEST_F(SurveyTableTest, TruncatedAndDamagedFilesNeverReadOutOfBounds) {
  const std::string good = BuildTable(SurveyTableDef(kRecords));
  auto exercise = [](SurveyTable& t) {
    if (!t.TableOk) {
      EXPECT_NE(t.TableError, 0);
      EXPECT_FALSE(t.file.IsOpen());
      return;
    }
    // Every field lies inside the record buffer.
    for (const SurveyField& f : t.fields) {
      EXPECT_LE(static_cast<std::size_t>(f.offset) + f.width, t.record.size());
    }
    for (std::int32_t n = 1; n <= t.record_count; ++n) {
      ReadSurveyRecord(t, n);
      if (!t.TableOk) break;
      for (int k = 1; k <= FieldCount(t); ++k) {
        EXPECT_EQ(SurveyFieldText(t, k).size(), t.fields[static_cast<std::size_t>(k - 1)].width);
      }
    }
  };
  for (std::size_t length = 0; length <= good.size(); ++length) {
    SurveyTable t = Open(good.substr(0, length));
    // Cut inside the header: refused; cut inside the records: readable.
    EXPECT_EQ(t.TableOk, length >= 161) << length;
    exercise(t);
  }
  for (std::size_t at = 0; at < 161; ++at) {
    for (char byte : {'\0', '\x0D', '\x7F', '\xFF'}) {
      std::string damaged = good;
      damaged[at] = byte;
      SurveyTable t = Open(damaged);
      exercise(t);
    }
  }
}

}  // namespace
}  // namespace survey::table
