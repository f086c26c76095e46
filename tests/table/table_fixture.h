// Shared helpers of the table engine's tests: a scratch directory that is
// the current directory (PACK's temporary table lands there), a fresh
// engine per test, tables written byte by byte, user-record access, and a
// child process for the tests that end the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "toolkit/table/table.h"

namespace table_test {

struct FieldSpec {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

// The bytes of a dBASE III table written independently of the engine:
// fields, records (each the record's bytes after the flag byte, with the
// flag given separately), version byte, header date 1999-01-02.
struct TableBytes {
  std::vector<FieldSpec> fields;
  std::vector<std::string> records;  // field bytes, without the flag
  std::vector<bool> deleted;         // per record, default not deleted
  std::uint8_t version = 0x03;
  int extra_header = 0;  // bytes added after the terminator
  bool end_marker = true;
};
std::string BuildDbf(const TableBytes& t);

// Little-endian helpers over a std::string of file bytes.
unsigned Get16(const std::string& b, std::size_t at);
unsigned Get32(const std::string& b, std::size_t at);
void Put16(std::string& b, std::size_t at, unsigned v);
void Put32(std::string& b, std::size_t at, unsigned v);

// Today's date as the header's three bytes (year - 1900, month, day).
std::string TodayBytes();

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir_ / name; }
  void Write(const std::string& name, const std::string& bytes) const {
    dir_.WriteFile(name, bytes);
  }
  std::string Read(const std::string& name) const { return dir_.ReadFile(name); }
  bool Exists(const std::string& name) const { return dir_.Exists(name); }

  // USE in the current area with a user record of the right size; returns
  // false when USE failed.
  bool Use(const std::string& name);
  std::vector<std::uint8_t>& Record() { return record_[toolkit::shared.CurrentArea - 1]; }

  // Field values of the user record, by field number.
  std::string Text(int n);
  std::int32_t Long(int n);
  double Real(int n);
  bool Bool(int n);
  void SetText(int n, const std::string& v);
  void SetLong(int n, std::int32_t v);
  void SetReal(int n, double v);
  void SetBool(int n, bool v);
  bool Deleted() { return Record()[0] != 0; }

  // The five-record table CUST.DBF: NAME C(10), AMOUNT N(8,2), COUNT N(4),
  // SINCE D, OK L; records named A..E.
  void MakeFiveRecords(const std::vector<int>& deleted = {});

  kit_test::ScratchDir dir_;
  std::string old_cwd_;
  std::vector<std::uint8_t> record_[toolkit::table::kWorkAreas];
};

// Runs `body` in a child process with standard output and standard error
// captured (neither a terminal); a body that returns ends the child through
// exit(0), so the exit chain runs.
struct ChildResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
ChildResult RunInChild(const std::function<void()>& body);

// The python of the system, where Debian's peer modules live.
std::string SystemPython();
bool PythonHas(const std::string& module);
bool ToolExists(const std::string& name);

}  // namespace table_test
