// End-to-end helpers for korval's message base: a sample BBS made by the
// sample-BBS builder in a scratch directory, korval run there with the date
// fixed, and the records of the files it leaves.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace korval_e2e {

// Sunday, 15 March 2026.
constexpr const char* kToday = "2026-03-15 10:30:00";

// Users: 1 IVO MAREK (check byte 1), 2 ABE TOLLO (7), 3 RITA VANEK (3),
// 4 ZORA QUIST (9), 5 BERT OLM (4); subboards A General, B Surveys.
inline const char* kDescription =
    "version 162\n"
    "graphics off\n"
    "user 1 Ivo Marek\n"
    "user 7 Abe Tollo\n"
    "user 3 Rita Vanek\n"
    "user 9 Zora Quist\n"
    "user 4 Bert Olm\n"
    "subboard A General\n"
    "subboard B Surveys\n";

inline void MakeBbs(const kit_test::ScratchDir& dir, const std::string& description = kDescription) {
  dir.WriteFile("bbs.txt", description);
  kit_test::RunOptions opt;
  opt.cwd = dir.path();
  const kit_test::RunResult r =
      kit_test::Run(kit_test::BinPath("make_sample_bbs"), {dir / "bbs.txt", dir.path()}, opt);
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

inline kit_test::RunResult Korval(const kit_test::ScratchDir& dir, const std::vector<std::string>& args,
                                  const std::string& input = "", const std::string& date = kToday) {
  kit_test::RunOptions opt;
  opt.cwd = dir.path();
  opt.fake_date = date;
  opt.stdin_bytes = input;
  opt.timeout_seconds = 20;
  return kit_test::Run(kit_test::BinPath("korval"), args, opt);
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

inline std::uint16_t Word(const std::string& bytes, std::size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

inline void PutWord(std::string& bytes, std::size_t offset, std::uint16_t v) {
  bytes[offset] = static_cast<char>(v & 0xFF);
  bytes[offset + 1] = static_cast<char>(v >> 8);
}

// Record n of a file of `size`-byte records.
inline std::string RecordOf(const std::string& file, std::size_t size, std::size_t n) {
  return n * size < file.size() ? file.substr(n * size, size) : std::string();
}

// A message as stored: its header record and the text of its blocks, with
// the records it takes. ok is false when the chain is broken.
struct StoredMessage {
  std::string header;
  std::string text;
  std::vector<std::uint16_t> records;
  bool ok = true;
};

inline StoredMessage ReadStored(const std::string& base, std::uint16_t h) {
  StoredMessage m;
  m.header = RecordOf(base, 96, h);
  m.records.push_back(h);
  if (m.header.size() != 96 || m.header[4] == 0) {
    m.ok = false;
    return m;
  }
  for (std::uint16_t b = Word(m.header, 0); b != 0;) {
    const std::string block = RecordOf(base, 96, b);
    if (block.size() != 96 || block[4] != 0 || m.records.size() > base.size() / 96) {
      m.ok = false;
      break;
    }
    m.records.push_back(b);
    m.text += block.substr(6, std::min<std::size_t>(static_cast<unsigned char>(block[5]), 90));
    b = Word(block, 0);
  }
  return m;
}

// The headers of a mailbox in chain order (stops at a repeat).
inline std::vector<std::uint16_t> MailboxChain(const std::string& base, std::uint16_t first) {
  std::vector<std::uint16_t> chain;
  for (std::uint16_t h = first; h != 0 && chain.size() <= base.size() / 96;) {
    chain.push_back(h);
    h = Word(RecordOf(base, 96, h), 5);
  }
  return chain;
}

// A text of lines without blanks or runs as its blocks hold it: each line
// followed by a carriage return.
inline std::string StoredFormOf(const std::string& text) {
  std::string stored = text;
  std::replace(stored.begin(), stored.end(), '\n', '\r');
  return stored;
}

inline std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace korval_e2e
