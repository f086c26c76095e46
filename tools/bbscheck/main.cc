// bbscheck [-p DIR] [-v]: checks a board's message base without writing.
//
// The files are found as korval finds them: CONFIG.BBS in DIR (the current
// directory by default), USER.BBS, INDEX.BBS and MESSAGE.BBS in the data
// directory its record names and failing that in DIR. They are opened
// read-only and read whole under shared locks, taken in the order korval
// takes its own (INDEX.BBS, USER.BBS, MESSAGE.BBS), so that no update of
// korval or the BBS is seen half done. Exit status: 0 clean, 1 damage found,
// 2 the files cannot be opened or read.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/lock.h"
#include "platform/program.h"
#include "platform/standard_options.h"
#include "tools/bbscheck/base_check.h"

namespace {

constexpr std::size_t kConfigRecordSize = 1404;
constexpr std::size_t kConfigDataPath = 521;
constexpr std::size_t kDataPathMax = 85;
// What can be reached through 16-bit record numbers; the rest of a longer
// file is never read.
constexpr std::int64_t kMessageBytes = 65536LL * 96;
constexpr std::int64_t kIndexBytes = 25LL * 1024;
constexpr std::int64_t kUserBytes = 65536LL * 176;

constexpr const char* kUsage = "usage: bbscheck [-p DIR] [-v]";
constexpr std::string_view kHelp[] = {
    kUsage,
    "",
    "Checks the message base of the board whose CONFIG.BBS is in DIR (default: the",
    "current directory) without writing, and reports each damage on a line, then a",
    "summary. -v lists every message first. Exit status: 0 clean, 1 damage found,",
    "2 the files cannot be opened.",
};

// Writes one line of code page 437 text: UTF-8 on a terminal, the bytes in
// a file or pipe. Names come from the board's files: a control byte in one
// is shown as its glyph on a terminal and as '?' elsewhere, so that no file
// can send escape sequences to the terminal or break a line in two.
void Out(FILE* stream, const std::string& cp437_line) {
  const bool terminal = platform::keyboard::IsTerminal(stream == stdout ? 1 : 2);
  std::string line;
  for (const char ch : cp437_line) {
    const auto b = static_cast<std::uint8_t>(ch);
    const bool control = b < 0x20 || b == 0x7F;
    if (terminal) {
      platform::AppendUtf8(&line, control ? platform::Cp437Glyph(b) : platform::Cp437ToUnicode(b));
    } else {
      line.push_back(control ? '?' : ch);
    }
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stream);
}

struct OpenFile {
  platform::File file;
  std::string name;  // as opened
};

// Opens `base` in `directory` + name; the error of the attempt.
int OpenIn(OpenFile* f, const std::string& directory, const char* base) {
  f->name = directory + base;
  return f->file.Open(f->name, platform::OpenMode::kRead);
}

// Reads at most `limit` bytes from the start; *size is the file's size.
int ReadUpTo(OpenFile* f, std::int64_t limit, std::string* bytes, std::int64_t* size) {
  if (int err = f->file.Size(size); err != 0) return err;
  bytes->assign(static_cast<std::size_t>(std::min(*size, limit)), '\0');
  if (bytes->empty()) return 0;
  if (int err = f->file.Seek(0); err != 0) return err;
  return f->file.ReadExact(bytes->data(), bytes->size());
}

std::string Where(const std::string& directory) { return directory.empty() ? "the current directory" : directory; }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (platform::AnswerStandardOption(args, {kHelp, "bbscheck " KIT_VERSION})) return 0;
  std::string dir;
  bool verbose = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-v") {
      verbose = true;
    } else if (args[i] == "-p" && i + 1 < args.size()) {
      dir = args[++i];
    } else {
      Out(stderr, kUsage);
      return 2;
    }
  }
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';

  OpenFile config;
  if (int err = OpenIn(&config, dir, "CONFIG.BBS"); err != 0) {
    Out(stderr, "bbscheck: CONFIG.BBS could not be opened in " + Where(dir) + ": " + platform::DosErrorReason(err));
    return 2;
  }
  std::string record(kConfigRecordSize, '\0');
  std::size_t got = 0;
  (void)config.file.ReadRecord(0, kConfigRecordSize, record.data(), &got);  // short: zeros
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(record[kConfigDataPath]), kDataPathMax);
  const std::string data_path = record.substr(kConfigDataPath + 1, length);

  const char* names[3] = {"INDEX.BBS", "USER.BBS", "MESSAGE.BBS"};
  OpenFile files[3];
  for (int n = 0; n < 3; ++n) {
    const int first = OpenIn(&files[n], data_path, names[n]);
    if (first == 0) continue;
    const int second = OpenIn(&files[n], dir, names[n]);
    if (second == 0) continue;
    std::string line = std::string("bbscheck: ") + names[n] + " could not be opened in ";
    if (data_path == dir) {
      line += Where(dir) + ": " + platform::DosErrorReason(second);
    } else {
      line += Where(data_path) + " (" + platform::DosErrorReason(first) + ") or " + Where(dir) + " (" +
              platform::DosErrorReason(second) + ")";
    }
    Out(stderr, line);
    return 2;
  }

  // Shared locks in korval's order; all three held while the files are read.
  for (OpenFile& f : files) {
    if (int err = platform::LockWholeFileShared(f.file.fd()); err != 0) {
      Out(stderr, "bbscheck: " + f.name + " could not be locked: " + platform::DosErrorReason(err));
      return 2;
    }
  }
  std::string bytes[3];
  std::int64_t sizes[3] = {0, 0, 0};
  const std::int64_t limits[3] = {kIndexBytes, kUserBytes, kMessageBytes + 95};
  for (int n = 0; n < 3; ++n) {
    if (int err = ReadUpTo(&files[n], limits[n], &bytes[n], &sizes[n]); err != 0) {
      Out(stderr, "bbscheck: " + files[n].name + " could not be read: " + platform::DosErrorReason(err));
      return 2;
    }
  }
  for (OpenFile& f : files) (void)platform::UnlockWholeFile(f.file.fd());

  // A file longer than 16-bit record numbers reach: only what they reach.
  if (sizes[2] > kMessageBytes) bytes[2].resize(static_cast<std::size_t>(kMessageBytes));
  const bbscheck::BaseCheck check = bbscheck::CheckMessageBase(bytes[2], bytes[0], bytes[1], verbose);
  if (verbose) {
    for (const bbscheck::MessageEntry& m : check.listing) {
      std::string line = m.where + ": ";
      line += m.number != 0 ? "message " + std::to_string(m.number) + " at record " : "message at record ";
      line += std::to_string(m.record) + ", from " + m.sender + ", " + m.date + ", " +
              std::to_string(m.text_records) + (m.text_records == 1 ? " text record" : " text records");
      Out(stdout, line);
    }
  }
  for (const bbscheck::Problem& p : check.problems) Out(stdout, p.text);
  Out(stdout, bbscheck::Summary(check));
  std::fflush(stdout);
  return check.problems.empty() ? 0 : 1;
}
