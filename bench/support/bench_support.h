// What the toolkit's benchmarks share: their scratch directory and the way
// they end on an error, medians, writing a generated table in one pass, and
// filling the board's records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace bench {

// The program's name in its error lines, and its scratch directory, removed
// again on every end.
inline const char* program = "bench";
inline std::filesystem::path scratch;

[[noreturn]] inline void Die(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program, what.c_str());
  if (!scratch.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }
  std::exit(1);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// prefix, n and suffix as one name ("N7", "T0.DBF").
inline std::string Numbered(const char* prefix, long n, const char* suffix) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%ld%s", prefix, n, suffix);
  return text;
}

// Makes the scratch directory, <tmp>/<name>.<process number>, that Die
// removes again.
inline const std::filesystem::path& MakeScratch(const std::string& name) {
  scratch = std::filesystem::temp_directory_path() / Numbered((name + ".").c_str(), ::getpid(), "");
  std::filesystem::create_directories(scratch);
  return scratch;
}

struct Field {
  std::string name;
  char type;
  std::uint8_t length;
};

// Writes a table of `count` records with these fields (dated 1 January
// 2026, no memo): `record` fills record r's bytes after the deletion flag,
// which is a blank; the records go out in blocks of about 1 MiB, then the
// end marker.
inline void WriteTable(const std::string& path, std::int32_t count, const std::vector<Field>& fields,
                       const std::function<void(std::int32_t, char*)>& record) {
  std::size_t record_length = 1;
  for (const Field& f : fields) record_length += f.length;
  auto put16 = [](std::string& b, std::size_t at, std::size_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  std::string h(32, '\0');
  h[0] = 0x03;
  h[1] = 126;
  h[2] = 1;
  h[3] = 1;
  const auto n = static_cast<std::uint32_t>(count);
  put16(h, 4, n & 0xFFFF);
  put16(h, 6, n >> 16);
  put16(h, 8, 32 + 32 * fields.size() + 1);
  put16(h, 10, record_length);
  for (const Field& f : fields) {
    std::string d(32, '\0');
    d.replace(0, std::min<std::size_t>(f.name.size(), 10), f.name.substr(0, 10));
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    h += d;
  }
  h += '\r';
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) Die("cannot create " + path);
  std::fwrite(h.data(), 1, h.size(), out);
  std::string block;
  std::vector<char> rec(record_length + 1);
  for (std::int32_t r = 1; r <= count; ++r) {
    std::fill(rec.begin(), rec.end(), ' ');
    record(r, rec.data() + 1);
    block.append(rec.data(), record_length);
    if (block.size() >= (1u << 20)) {
      std::fwrite(block.data(), 1, block.size(), out);
      block.clear();
    }
  }
  block += '\x1A';
  std::fwrite(block.data(), 1, block.size(), out);
  if (std::fclose(out) != 0) Die("cannot write " + path);
}

// A board record's 16-bit word (low byte first) and its text (a length
// byte, then the characters) at `at`.
inline void PutWord(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

inline void PutText(std::string& s, std::size_t at, const std::string& text) {
  s[at] = static_cast<char>(text.size());
  s.replace(at + 1, text.size(), text);
}

}  // namespace bench
