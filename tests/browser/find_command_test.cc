// BROWSE on real indexes: finding a key (F6), altering the command in the
// command box (F7), and the rebuilding of every open index after a pack,
// with the index files compared byte for byte with fresh builds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browser/browse.h"
#include "browser/state.h"
#include "platform/console.h"
#include "platform/file_faults.h"
#include "tests/browser/browse_fixture.h"
#include "tests/support/table_faults.h"
#include "toolkit/entry/entry.h"
#include "toolkit/index/index.h"
#include "toolkit/table/table.h"

namespace browse_test {
namespace {

using namespace toolkit::table;
using browser::internal::st;
using toolkit::KeyMaker;
namespace ix = toolkit::index;
namespace con = platform::console;

// The messages on the message row while keys were being made: each
// "Indexing ..." text once, in the order shown.
std::vector<std::string> indexing_seen;

void NoteIndexingMessage() {
  std::string row;
  for (int x = 1; x <= con::kColumns; ++x) row.push_back(static_cast<char>(con::GetCell(x, 25).ch));
  row = Trimmed(row);
  if (row.rfind("Indexing", 0) == 0 && (indexing_seen.empty() || indexing_seen.back() != row)) {
    indexing_seen.push_back(row);
  }
}

// Keys of the fixture's table: the stored bytes of NAME (12), CITY (10) and
// COUNT (4, right-aligned, so numeric order), and of a whole record.
std::string Stored(std::size_t offset, std::size_t length) {
  NoteIndexingMessage();
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  return std::string(raw.begin() + static_cast<std::ptrdiff_t>(offset),
                     raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
}
std::string NameKey() { return Stored(1, 12); }
std::string CityKey() { return Stored(13, 10); }
std::string CountKey() { return Stored(31, 4); }
std::string LongKey() { return Stored(1, 80); }

class IndexedBrowseTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    ix::StartIndexEngine();
    indexing_seen.clear();
  }
  void TearDown() override {
    for (std::uint8_t a = 1; a <= kWorkAreas; ++a) ix::CloseAllIndexes(a);
    BrowseTest::TearDown();
  }

  // The bytes Index_On writes for the open table with `key`, built under a
  // name of its own; the area is left with no index open.
  std::string FreshBuild(KeyMaker key) {
    ix::CloseAllIndexes(toolkit::shared.CurrentArea);
    ix::Index_On(key, "FRESH");
    const std::string bytes = Read("FRESH.IND");
    ix::CloseAllIndexes(toolkit::shared.CurrentArea);
    std::remove(Path("FRESH.IND").c_str());
    return bytes;
  }

  // Records in the order of order 1, through GoTop and SKIP.
  std::vector<std::int32_t> KeyOrder() {
    std::vector<std::int32_t> out;
    for (GoTop(); !AtEof(); SKIP(1)) out.push_back(RecNo());
    return out;
  }
};

std::string Blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string Padded(const std::string& s, int n) { return s + Blank(n - static_cast<int>(s.size())); }

// Whether some shot shows `text` on `row`, from column `col` on (trimmed).
bool Shows(const std::vector<Screen>& shots, int row, int col, const std::string& text) {
  for (const Screen& s : shots) {
    if (Trimmed(s.Row(row).substr(static_cast<std::size_t>(col))) == text) return true;
  }
  return false;
}

// F6: the field holds the current key; the typed text is sought as a key
// prefix and the record found goes to the top row; a key that is not there
// leaves the record that was current.
TEST_F(IndexedBrowseTest, FindByKey) {
  MakeTable("CUST.DBF", 30);
  // NAME key order: Name1, Name10..Name19, Name2, Name20..Name29, Name3, Name30, Name4...
  struct Case {
    int downs;
    std::string offered, typed;
    std::int32_t record, top;
    std::string message;  // shown after the find, or "" when it found
  } cases[] = {
      {3, "Name12", "\x19Name25", 25, 25, ""},
      {0, "Name1", "\x19Name3", 3, 3, ""},       // the first key that begins so
      {29, "Name9", "\x19", 1, 1, ""},           // an empty text finds the first key
      {11, "Name2", "", 2, 2, ""},                // the key as offered: the record itself
      {5, "Name14", "\x19Zed", 14, 1, "Zed NOT found. Press any key..."},
      {5, "Name14", "\x19Name31", 14, 1, "Name31 NOT found. Press any key..."},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Use("CUST"));
    ix::Index_On(NameKey, "BYNAME");
    Browse("", {Repeat(kDown, c.downs) + kF6, c.typed + kEnter, kLook + kLook});
    const std::string label = testing::PrintToString(c.typed);
    EXPECT_EQ(RecNo(), c.record) << label;
    EXPECT_EQ(st.RowRecords[1], c.top) << label;
    EXPECT_EQ(Last().Row(24), Blank(80)) << label;
    // The field first offers the key of the record that was current, all
    // twelve characters of it.
    const Screen& offered = Shots()[static_cast<std::size_t>(c.downs) + 1];
    EXPECT_EQ(offered.Row(24), "Find: " + Padded(c.offered, 74)) << label;
    EXPECT_EQ(offered.Attr(24, 6 + 11), st.Enhanced.Attr()) << label;
    EXPECT_EQ(offered.Attr(24, 6 + 12), 0x07) << label;
    if (c.message.empty()) {
      for (const Screen& s : Shots()) EXPECT_EQ(s.Row(24).find("NOT found"), std::string::npos) << label;
      EXPECT_EQ(Last().Row(2).substr(0, 12), Padded("Name" + std::to_string(c.record), 12)) << label;
    } else {
      EXPECT_TRUE(Shows(Shots(), 24, 0, c.message)) << label;
    }
    CloseDatabases();
  }
}

// A key whose first record is hidden (deleted records hidden) is not found:
// the record that was current is current again.
TEST_F(IndexedBrowseTest, FindingAHiddenRecord) {
  MakeTable("CUST.DBF", 30, {25});
  ASSERT_TRUE(Use("CUST"));
  ix::Index_On(NameKey, "BYNAME");
  toolkit::shared.HideDeleted = true;
  GoTop();
  Browse("", {Repeat(kDown, 3) + kF6, "\x19Name25" + kEnter, kLook + kLook});
  toolkit::shared.HideDeleted = false;
  EXPECT_TRUE(Shows(Shots(), 24, 0, "Name25 NOT found. Press any key..."));
  EXPECT_EQ(RecNo(), 12);
  EXPECT_EQ(st.RowRecords[1], 1);
  CloseDatabases();
}

// Long and foreign texts: the field takes at most 70 characters, bytes from
// 80h up are keys like any other, and neither the field nor the not-found
// message leaves a narrow window.
TEST_F(IndexedBrowseTest, FindTextsAtTheLimits) {
  table_test::TableBytes t;
  t.fields = {{"LONG", 'C', 80}};
  t.records = {std::string(80, 'B'), std::string(70, 'A') + "0123456789", "\x94" "ber" + Blank(76),
               "\xE1\xFF" + Blank(78)};
  Write("WIDE.DBF", table_test::BuildDbf(t));
  struct Case {
    std::string typed;
    std::int32_t record;
    std::string message;
  } cases[] = {
      // 70 characters fill the field, which is left by itself: a prefix
      // of record 2's key.
      {"\x19" + std::string(70, 'A'), 2, ""},
      {"\x19\x94" + kEnter, 3, ""},
      {"\x19\xE1\xFF" + kEnter, 4, ""},
      {"\x19\xFF\xFE" + kEnter, 1, "\xFF\xFE NOT found. Press any key..."},
      {"\x19" + std::string(70, 'C'), 1, std::string(70, 'C') + " NOT found. Press any key..."},
  };
  for (const bool narrow : {false, true}) {
    for (const Case& c : cases) {
      ASSERT_TRUE(Use("WIDE"));
      ix::Index_On(LongKey, "WIDE");
      GO(1);  // the key of 80 B's
      con::ClrScr();
      browser::StartBrowseUnit();
      if (narrow) browser::SetBrowseWindow(11, 1, 50, 25);  // columns 10..49, 0-based
      const std::string before = Read("WIDE.DBF");
      Browse("", {kF6, c.typed, kLook + kLook});
      const std::string label = testing::PrintToString(c.typed) + (narrow ? " narrow" : "");
      EXPECT_EQ(Read("WIDE.DBF"), before) << label;
      EXPECT_EQ(RecNo(), c.record) << label;
      const int left = narrow ? 10 : 0, width = narrow ? 40 : 80;
      const std::size_t w = static_cast<std::size_t>(width);
      const Screen& offered = Shots()[1];
      EXPECT_EQ(offered.Row(24).substr(static_cast<std::size_t>(left), w),
                ("Find: " + std::string(70, 'B') + Blank(4)).substr(0, w))
          << label;
      if (!c.message.empty()) {
        EXPECT_TRUE(Shows(Shots(), 24, left, c.message.substr(0, w))) << label;
      }
      for (const Screen& s : Shots()) {
        for (int row = 0; row < 25; ++row) {
          for (int col = 0; col < 80; ++col) {
            if (col >= left && col < left + width) continue;
            ASSERT_EQ(s.Ch(row, col), ' ') << label << " row " << row << " col " << col;
          }
        }
      }
      CloseDatabases();
    }
  }
}

// F7 draws the box over rows 9 to 14 with the command in it and changes
// nothing else on the screen; leaving the field sets the grid up again with
// the new options and the same record on the top row.
TEST_F(IndexedBrowseTest, TheCommandBox) {
  MakeTable("CUST.DBF", 40);
  ASSERT_TRUE(Use("CUST"));
  ix::Index_On(CountKey, "BYCOUNT");
  Browse("COMMAND", {Repeat(kDown, 25) + kF7, "\x19NOMODIFY COMMAND" + kEnter + kLook + kF2, "x" + kLook});
  const Screen& grid = Shots()[25];
  const Screen& box = Shots()[26];
  EXPECT_EQ(grid.Row(2).substr(0, 6), "Name6 ");
  const std::string top = "\xC9" + std::string(31, '\xCD') + " BROWSE Command " + std::string(31, '\xCD') + "\xBB";
  EXPECT_EQ(box.Row(8), top);
  EXPECT_EQ(box.Row(9), "COMMAND" + Blank(73));
  for (int row = 10; row <= 12; ++row) EXPECT_EQ(box.Row(row), Blank(80)) << row;
  EXPECT_EQ(box.Row(13), "\xC8" + std::string(78, '\xCD') + "\xBC");
  EXPECT_EQ(box.Attr(8, 0), 0x07);
  EXPECT_EQ(box.Attr(11, 40), 0x70);
  for (int row = 0; row < 25; ++row) {
    if (row >= 8 && row <= 13) continue;
    EXPECT_EQ(box.Row(row), grid.Row(row)) << row;
  }
  EXPECT_TRUE(Shows(Shots(), 0, 0, "Esc=Quit  F5=GoTo  F6=Find  F7=Command"));
  EXPECT_EQ(Last().Row(2).substr(0, 6), "Name6 ");
  EXPECT_EQ(st.RowRecords[1], 6);
  EXPECT_TRUE(Shows(Shots(), 24, 0, "Editing Records not permitted. Press any key..."));
  EXPECT_EQ(Trimmed(st.CommandCopy), "NOMODIFY COMMAND");
  CloseDatabases();

  // The next BROWSE starts again from its caller's command.
  ASSERT_TRUE(Use("CUST"));
  Browse("COMMAND", {kLook});
  EXPECT_EQ(Trimmed(Last().Row(0)),
            "^U=Delete  Esc=Quit  F2=Edit  F3=Append  F4=Pack  F5=GoTo  F7=Command");
}

// What is typed into the box is taken whatever it is: an empty command
// (F7 is then refused), a malformed one, one of 255 characters and more.
TEST_F(IndexedBrowseTest, CommandsTypedIntoTheBox) {
  MakeTable("CUST.DBF", 30);
  // 255 characters fill the field, which is then left by itself.
  const std::string long_command = "NOMENU COMMAND FIELDS [CITY] " + std::string(226, 'X');
  const std::string refused = "Altering BROWSE Command not permitted. Press any key...";
  const std::string top = "\xC9" + std::string(31, '\xCD') + " BROWSE Command " + std::string(31, '\xCD') + "\xBB";
  struct Case {
    std::string typed;
    std::string command;  // BROWSE's copy afterwards
    int header_row;
  } cases[] = {
      {"\x19" + kEnter, "", 1},
      {"\x19" "FIELDS [NOPE -\" LOCK 99 FREEZE ]]\" COMMAND" + kEnter, "FIELDS [NOPE -\" LOCK 99 FREEZE ]]\" COMMAND", 1},
      {"\x19" + long_command, long_command, 0},
  };
  const std::string table = Read("CUST.DBF");
  for (const Case& c : cases) {
    ASSERT_TRUE(Use("CUST"));
    ix::Index_On(NameKey, "BYNAME");
    toolkit::entry::SetZeroBased(0);
    toolkit::entry::SetDelimiters("<", ">");
    // F7, the command typed and left; F7 again, left at once (Up).
    Browse("COMMAND", {Repeat(kDown, 25) + kF7, c.typed + kLook + kF7, kUp + kLook});
    const std::string label = testing::PrintToString(c.typed.substr(0, 30));
    EXPECT_EQ(Trimmed(st.CommandCopy), c.command) << label;
    EXPECT_EQ(Read("CUST.DBF"), table) << label;  // nothing typed reached the grid
    EXPECT_EQ(st.HeaderRow, c.header_row) << label;
    EXPECT_GE(st.ColumnCount, 1) << label;
    EXPECT_EQ(st.RowRecords[1], 14) << label;  // the top row's record stays on top
    EXPECT_EQ(Shows(Shots(), 24, 0, refused), c.command.empty()) << label;
    if (!c.command.empty()) {
      // The box again, with the command as it was left, in 255 cells.
      const Screen* again = nullptr;
      for (const Screen& s : Shots()) {
        if (s.Row(8) == top) again = &s;
      }
      ASSERT_NE(again, nullptr) << label;
      const std::string shown = again->Row(9) + again->Row(10) + again->Row(11) + again->Row(12);
      EXPECT_EQ(shown.substr(0, 255), Padded(c.command, 255)) << label;
    }
    // The caller's convention and delimiters, saved once for the whole call.
    EXPECT_FALSE(toolkit::entry::settings.ZeroBased) << label;
    EXPECT_EQ(toolkit::entry::settings.LeftDelimiter, "<") << label;
    EXPECT_EQ(toolkit::entry::settings.RightDelimiter, ">") << label;
    toolkit::entry::SetDelimiters("", "");
    CloseDatabases();
  }
}

// After a completed pack every open index is rebuilt and open again in its
// order, order 1 the one the grid follows, and each is the index a fresh
// build gives for the packed table. The message row names each index while
// it is built and is blank afterwards, however long the name.
TEST_F(IndexedBrowseTest, APackRebuildsEveryOpenIndex) {
  struct Order {
    KeyMaker key;
    std::string name;
  };
  const std::string long_name = "SUB/A_RATHER_LONG_INDEX_NAME_OF_COUNTS.IND";
  const std::vector<std::vector<Order>> setups = {
      {{NameKey, "BYNAME.IND"}},
      {{NameKey, "BYNAME.IND"}, {CountKey, long_name}, {CityKey, "BYCITY.IND"}},
  };
  ASSERT_EQ(mkdir(Path("SUB").c_str(), 0755), 0);
  for (const auto& orders : setups) {
    MakeTable("CUST.DBF", 12, {1, 4, 5, 11});
    ASSERT_TRUE(Use("CUST"));
    for (std::size_t n = orders.size(); n >= 1; --n) {
      ix::Index_On(orders[n - 1].key, orders[n - 1].name);
      ix::CloseAllIndexes(1);
    }
    for (std::size_t n = 1; n <= orders.size(); ++n) {
      ix::SetIndex(orders[n - 1].key, orders[n - 1].name, static_cast<int>(n));
    }
    indexing_seen.clear();
    // The pack takes the keys that come while it runs (looking for Esc).
    Browse("", {kEnd + kF4 + "Y", Repeat(kLook, 20)});
    std::vector<std::string> expected_messages;
    for (const Order& o : orders) expected_messages.push_back("Indexing " + o.name + "...");
    EXPECT_EQ(indexing_seen, expected_messages);
    EXPECT_EQ(Last().Row(24), Blank(80));
    EXPECT_EQ(RecCount(), 8);
    // The grid at the top in NAME order: Name10 (now record 7) first.
    EXPECT_EQ(st.RowRecords[1], 7);
    EXPECT_EQ(Last().Row(2).substr(0, 7), "Name10 ");
    EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{7, 8, 1, 2, 3, 4, 5, 6}));
    std::vector<std::string> files;
    for (std::size_t n = 1; n <= orders.size(); ++n) {
      std::uint8_t order = static_cast<std::uint8_t>(n);
      EXPECT_EQ(ix::IndexFileName(order), orders[n - 1].name) << n;
      EXPECT_EQ(ix::IndexKeyMaker(order), orders[n - 1].key) << n;
      files.push_back(Read(orders[n - 1].name));
    }
    for (std::size_t n = 1; n <= orders.size(); ++n) {
      EXPECT_EQ(files[n - 1], FreshBuild(orders[n - 1].key)) << orders[n - 1].name;
    }
    for (const char* temp : {"INDEXNEW.$$$", "HASHTABL.$$$", "SUB/INDEXNEW.$$$", "SUB/HASHTABL.$$$"}) {
      EXPECT_FALSE(Exists(temp)) << temp;
    }
    CloseDatabases();
  }
}

// A pack that was declined, aborted or failed rebuilds nothing: the index
// files keep their bytes and the order stays open.
TEST_F(IndexedBrowseTest, NoRebuildWithoutACompletedPack) {
  enum class Way { kDeclined, kAborted, kFailed };
  for (const Way way : {Way::kDeclined, Way::kAborted, Way::kFailed}) {
    MakeTable("CUST.DBF", 6, {2});
    ASSERT_TRUE(Use("CUST"));
    ix::Index_On(NameKey, "BYNAME");
    const std::string table = Read("CUST.DBF"), index = Read("BYNAME.IND");
    toolkit::shared.HaltOnError = false;
    toolkit::shared.ConfirmPack = way == Way::kAborted;
    // The new table cannot replace the old one.
    if (way == Way::kFailed) {
      platform::SetFileFault([](const platform::FileCallInfo& c) {
        return c.call == platform::FileCall::kRename && kit_test::OnTableFile(c) ? 5 : 0;
      });
    }
    indexing_seen.clear();
    const std::string answers = way == Way::kDeclined ? "N" : way == Way::kAborted ? "Yn" : "Y";
    Browse("", {kF4 + answers + kLook});
    platform::SetFileFault({});
    const int label = static_cast<int>(way);
    EXPECT_EQ(indexing_seen, std::vector<std::string>{}) << label;
    std::uint8_t order = 1;
    EXPECT_EQ(ix::IndexFileName(order), "BYNAME.IND") << label;
    EXPECT_TRUE(st.IndexActive) << label;
    EXPECT_EQ(RecCount(), 6) << label;
    CloseDatabases();
    EXPECT_EQ(Read("BYNAME.IND"), index) << label;
    EXPECT_EQ(Read("CUST.DBF").substr(4), table.substr(4)) << label;
    platform::SetFileFault({});
    toolkit::shared.ConfirmPack = false;
    toolkit::shared.HaltOnError = true;
  }
}

// Without the capabilities that let root write anywhere, so that a
// read-only directory is read-only for this process too.
bool DropFileOverrides() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  return syscall(SYS_capset, &header, data) == 0;
}

bool CanCreateIn(const std::string& dir) {
  const std::string probe = dir + "/probe";
  const int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

// An index whose directory became read-only cannot be rebuilt: the program
// ends with the error's number (or, not halting, says so and goes on with
// the other indexes), and the packed table and the other indexes are whole
// and right; the old index stays as it was.
TEST_F(IndexedBrowseTest, AnIndexThatCannotBeRebuilt) {
  ASSERT_EQ(mkdir(Path("RO").c_str(), 0755), 0);
  for (const bool halt : {true, false}) {
    MakeTable("CUST.DBF", 8, {3, 6});
    ASSERT_TRUE(Use("CUST"));
    ix::Index_On(CityKey, "BYCITY");
    ix::Index_On(CountKey, "RO/BYCOUNT");
    ix::Index_On(NameKey, "BYNAME");
    ix::CloseAllIndexes(1);
    CloseDatabases();
    const std::string stale = Read("RO/BYCOUNT.IND");
    const table_test::ChildResult r = table_test::RunInChild([this, halt] {
      if (!DropFileOverrides()) std::exit(77);
      chmod(Path("RO").c_str(), 0555);
      if (CanCreateIn(Path("RO"))) std::exit(77);
      if (!Use("CUST")) std::exit(99);
      ix::SetIndex(NameKey, "BYNAME", 1);
      ix::SetIndex(CountKey, "RO/BYCOUNT", 2);
      ix::SetIndex(CityKey, "BYCITY", 3);
      toolkit::shared.HaltOnError = halt;
      // The pack takes the keys that come while it runs; the message then
      // throws away what is waiting and reads a key of its own.
      Browse("", {kF4 + "Y", Repeat(kLook, 20), kLook + kLook});
      if (halt) std::exit(98);  // not reached: the failure halts
      std::uint8_t one = 1, two = 2, three = 3;
      const bool told = Shows(Shots(), 24, 0,
                              "Error opening hash file. (RO/BYCOUNT.IND) Error 5. Press any key...");
      const bool open = ix::IndexFileName(one) == "BYNAME.IND" && ix::IndexFileName(two).empty() &&
                        ix::IndexFileName(three) == "BYCITY.IND" && st.IndexActive;
      if (!told || !open) {  // what the child saw, shown with its failure
        for (const Screen& shot : Shots()) std::printf("[%s]\n", Trimmed(shot.Row(24)).c_str());
        std::printf("%s|%s|%s|%d\n", ix::IndexFileName(one).c_str(), ix::IndexFileName(two).c_str(),
                    ix::IndexFileName(three).c_str(), st.IndexActive);
        std::fflush(stdout);
      }
      std::exit(told && open ? 0 : 97);
    });
    chmod(Path("RO").c_str(), 0755);
    if (r.exit_code == 77) GTEST_SKIP() << "a read-only directory cannot be arranged here";
    EXPECT_EQ(r.exit_code, halt ? 5 : 0) << r.out;  // access denied
    if (halt) {
      EXPECT_NE(r.err.find("Error #   5 (File access denied)"), std::string::npos) << r.out << r.err;
      EXPECT_NE(r.err.find("Error opening hash file. (RO/BYCOUNT.IND)"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Read("RO/BYCOUNT.IND"), stale) << halt;
    ASSERT_TRUE(Use("CUST"));
    EXPECT_EQ(RecCount(), 6) << halt;
    const std::string by_name = Read("BYNAME.IND"), by_city = Read("BYCITY.IND");
    EXPECT_EQ(by_name, FreshBuild(NameKey)) << halt;
    EXPECT_EQ(by_city, FreshBuild(CityKey)) << halt;
    EXPECT_FALSE(Exists("INDEXNEW.$$$")) << halt;
    EXPECT_FALSE(Exists("HASHTABL.$$$")) << halt;
    CloseDatabases();
  }
}

// A pack that removes every record leaves an empty index, open, and no key
// halts on the empty grid.
TEST_F(IndexedBrowseTest, PackingEveryRecordWithAnIndexOpen) {
  MakeTable("CUST.DBF", 3, {1, 2, 3});
  const table_test::ChildResult r = table_test::RunInChild([this] {
    if (!Use("CUST")) std::exit(99);
    ix::Index_On(NameKey, "BYNAME");
    toolkit::shared.HaltOnError = true;
    Browse("", {kF4 + "Y", kDown + kUp + kPgDn + kEnd + kHome + kF6 + "x" + kEnter + kLook + kF2 + kLook});
    std::uint8_t one = 1;
    std::exit(RecCount() == 0 && ix::IndexFileName(one) == "BYNAME.IND" ? 0 : 98);
  });
  EXPECT_EQ(r.exit_code, 0) << r.out;
  ASSERT_TRUE(Use("CUST"));
  EXPECT_EQ(RecCount(), 0);
  const std::string index = Read("BYNAME.IND");
  EXPECT_EQ(index, FreshBuild(NameKey));
  EXPECT_EQ(table_test::Get32(index, 13), 0u);  // no keys
  CloseDatabases();
}

}  // namespace
}  // namespace browse_test
