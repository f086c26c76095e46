/*
 * Turns field and record lists into table files, drives the engine over them from a scratch
 * directory, and runs code that may end the process in a forked child. A test usually writes a
 * table, calls Use to open it, then reads or changes values through the field accessors. Those
 * accessors work on the table open in the current area, so Use has to succeed first. Engine state
 * is global, which is why SetUp and TearDown both reset it.
 */
#include "tests/table/table_fixture.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/clock.h"
#include "platform/file_faults.h"
#include "platform/keyboard.h"
#include "toolkit/table/user_record.h"

namespace table_test {

using namespace toolkit::table;

unsigned Get16(const std::string& b, std::size_t at) {
  // The casts stop a signed char such as 0x83 from sign-extending into the high bits; at() throws
  // on a file that is too short.
  return static_cast<unsigned char>(b.at(at)) | (static_cast<unsigned char>(b.at(at + 1)) << 8);
}
unsigned Get32(const std::string& b, std::size_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}
void Put16(std::string& b, std::size_t at, unsigned v) {
  b.at(at) = static_cast<char>(v & 0xFF);
  b.at(at + 1) = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::size_t at, unsigned v) {
  // Low half first: 65538 is stored as 02 00 01 00.
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

std::string TodayBytes() {
  const platform::DateTime now = platform::Now();
  // The year must fit one byte: 2024 gives 124, and 2155 is the last that fits.
  return {static_cast<char>(now.year - 1900), static_cast<char>(now.month),
          static_cast<char>(now.day)};
}

std::string BuildDbf(const TableBytes& t) {
  const std::size_t n = t.fields.size();
  // Five fields without extra bytes give 32 * 6 + 1 = 193, the offset of the first record.
  const std::size_t header_length = 32 * (n + 1) + 1 + t.extra_header;
  // Starts at 1 for the deletion flag.
  std::size_t record_length = 1;
  for (const FieldSpec& f : t.fields) record_length += f.length;
  std::string b(header_length, '\0');
  b[0] = static_cast<char>(t.version);
  b[1] = 99;
  b[2] = 1;
  b[3] = 2;
  Put32(b, 4, static_cast<unsigned>(t.records.size()));
  Put16(b, 8, static_cast<unsigned>(header_length));
  Put16(b, 10, static_cast<unsigned>(record_length));
  for (std::size_t i = 0; i < n; ++i) {
    const FieldSpec& f = t.fields[i];
    const std::size_t d = 32 * (i + 1);
    // Replaces as many bytes as it inserts, so later offsets hold; a name of up to 10 characters
    // keeps a zero byte before the type.
    b.replace(d, f.name.size(), f.name);
    b[d + 11] = f.type;
    b[d + 16] = static_cast<char>(f.length);
    b[d + 17] = static_cast<char>(f.decimals);
  }
  b[32 * (n + 1)] = 0x0D;
  for (std::size_t r = 0; r < t.records.size(); ++r) {
    const bool del = r < t.deleted.size() && t.deleted[r];
    std::string rec = t.records[r];
    // Short records are padded with blanks and long ones cut, so the file always matches the
    // length in its header.
    rec.resize(record_length - 1, ' ');
    b += (del ? '*' : ' ') + rec;
  }
  if (t.end_marker) b += '\x1A';
  return b;
}

void TableTest::SetUp() {
  char buf[4096];
  old_cwd_ = ::getcwd(buf, sizeof buf) != nullptr ? buf : "/";
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  toolkit::StartSharedState();
  StartTableEngine();
  toolkit::shared.HaltOnError = false;
  platform::SetFileFault({});
  platform::keyboard::UseNone();
}

void TableTest::TearDown() {
  // A test stopped by a failed ASSERT may leave its fault installed; it is removed before
  // CloseDatabases, which may still have a header to write.
  platform::SetFileFault({});
  toolkit::shared.HaltOnError = false;
  toolkit::shared.IndexEnginePresent = false;
  toolkit::shared.IndexHooks = {};
  CloseDatabases();
  if (::chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd_;
}

bool TableTest::Use(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::uint16_t size = UserRecordSizeOfTable(upper);
  if (!engine.DbOk) return false;
  // Sized before USE receives the address, since assign may move the buffer. The 0xEE filler makes
  // bytes that were never loaded stand out from zeros and blanks.
  Record().assign(size, 0xEE);
  USE(name, Record().data(), size);
  return engine.DbOk;
}

std::string TableTest::Text(int n) {
  const auto f = static_cast<std::uint8_t>(n);
  // A date takes two characters more in the user record than on disk, 10 for a stored 8; SetText
  // must use the same capacity.
  const std::size_t cap = FieldType(f) == 'D' ? FieldLen(f) + 2u : FieldLen(f);
  return GetText(FieldAddress(f), cap);
}
std::int32_t TableTest::Long(int n) { return GetLong(FieldAddress(static_cast<std::uint8_t>(n))); }
double TableTest::Real(int n) { return GetReal(FieldAddress(static_cast<std::uint8_t>(n))); }
bool TableTest::Bool(int n) { return GetBool(FieldAddress(static_cast<std::uint8_t>(n))); }
void TableTest::SetText(int n, const std::string& v) {
  const auto f = static_cast<std::uint8_t>(n);
  const std::size_t cap = FieldType(f) == 'D' ? FieldLen(f) + 2u : FieldLen(f);
  PutText(FieldAddress(f), cap, v);
}
void TableTest::SetLong(int n, std::int32_t v) {
  PutLong(FieldAddress(static_cast<std::uint8_t>(n)), v);
}
void TableTest::SetReal(int n, double v) {
  // A failed ASSERT here leaves only this helper; the calling test goes on.
  ASSERT_TRUE(PutReal(FieldAddress(static_cast<std::uint8_t>(n)), v));
}
void TableTest::SetBool(int n, bool v) { PutBool(FieldAddress(static_cast<std::uint8_t>(n)), v); }

// Numbers in deleted count from 1 and must lie between 1 and 5.
void TableTest::MakeFiveRecords(const std::vector<int>& deleted) {
  TableBytes t;
  t.fields = {{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"COUNT", 'N', 4}, {"SINCE", 'D', 8},
              {"OK", 'L', 1}};
  const char* names = "ABCDE";
  for (int i = 0; i < 5; ++i) {
    char rec[64];
    // The widths must add up to the field lengths, 10 + 8 + 4 + 8 + 1 = 31; record 2 holds B,
    // 21.00, 2, 19990102 and F.
    std::snprintf(rec, sizeof rec, "%-10c%8.2f%4d199901%02d%c", names[i], 10.5 * (i + 1), i + 1,
                  i + 1, i % 2 == 0 ? 'T' : 'F');
    t.records.push_back(rec);
  }
  t.deleted.assign(5, false);
  for (int d : deleted) t.deleted[static_cast<std::size_t>(d - 1)] = true;
  Write("CUST.DBF", BuildDbf(t));
}

ChildResult RunInChild(const std::function<void()>& body) {
  // Output still buffered at the fork would be copied into the child and flushed into its captured
  // output.
  std::fflush(nullptr);
  int fds[2];
  int err_fds[2];
  ChildResult result;
  if (::pipe(fds) != 0) return result;
  if (::pipe(err_fds) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(err_fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(err_fds[0]);
    ::close(err_fds[1]);
    body();
    // Keeps the child from returning into the test runner. A failed expectation in the body still
    // ends with 0, so a test that needs the outcome calls std::exit itself.
    std::exit(0);
  }
  ::close(fds[1]);
  ::close(err_fds[1]);
  // Both read at once (poll), so that a child filling one pipe never waits
  // on a parent reading the other.
  struct pollfd p[2] = {{fds[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open_pipes = 2;
  char buf[4096];
  // Ends when both pipes report end of file, which needs the parent's own write ends closed first.
  while (open_pipes > 0) {
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Tests for any event, not just POLLIN, because a closed pipe may report only POLLHUP.
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(p[i].fd);
        // poll ignores negative descriptors, so the other pipe can still be drained.
        p[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives 128 plus its number, so SIGABRT (6) becomes 134.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string SystemPython() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

bool PythonHas(const std::string& module) {
  kit_test::ScratchDir d;
  kit_test::RunOptions o;
  // With -c, Python searches the current directory first; an empty one keeps a stray file from
  // passing as the module.
  o.cwd = d.path();
  const auto r = kit_test::Run(SystemPython(), {"-c", "import " + module}, o);
  return r.exit_code == 0;
}

bool ToolExists(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    if (::access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace table_test
