// tabidx export TABLE [-o FILE] [-f FIELD,...] [-d]: the table as CSV.
//
// RFC 4180: fields separated by commas, a field that holds a comma, a
// double quote, CR or LF in double quotes with its quotes doubled, every
// line ended by CR LF; the first line the field names. Text is UTF-8 (the
// table's code page 437 converted). Values: C without its trailing blanks;
// N as stored without its padding; D as YYYY-MM-DD (blank dates empty, a
// date that is no date as stored); L as T or F (blank or ? empty); M the
// memo's text when the memo file has it, else empty with a line on standard
// error. -d leaves out records marked deleted; -f picks and orders the
// fields by name (any case). Records are read as stored, one scan, without
// the user record.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "toolkit/table/memo.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "tools/tabidx/commands.h"
#include "tools/tabidx/field_key.h"

namespace {

using namespace toolkit::table;

constexpr char kUsage[] = "usage: tabidx export TABLE [-o FILE] [-f FIELD,...] [-d]\n";
constexpr std::size_t kFlushAt = 1 << 20;

// UTF-8 of each code page 437 byte.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
  Utf8Table() {
    for (int b = 0; b < 256; ++b) {
      std::string s;
      if (b < 0x80) {
        s = std::string(1, static_cast<char>(b));
      } else {
        platform::AppendUtf8(&s, platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)));
      }
      length[b] = static_cast<std::uint8_t>(s.size());
      std::memcpy(bytes[b].data(), s.data(), s.size());
    }
  }
};
// Made at the first export, not at every start of the program.
const Utf8Table& Utf8() {
  static const Utf8Table table;
  return table;
}

// Bytes that make a field need quotes or conversion: 1 quote, 2 not ASCII.
struct ByteClass {
  std::array<std::uint8_t, 256> of{};
  ByteClass() {
    for (int c = 0x80; c < 256; ++c) of[c] = 2;
    of[','] = of['"'] = of['\r'] = of['\n'] = 1;
  }
};
const ByteClass kClass;

// The most bytes one field of n bytes becomes: each byte 3 bytes of UTF-8
// or a doubled quote, and the two quotes.
constexpr std::size_t MostBytes(std::size_t n) { return 3 * n + 2; }

// Writes the bytes as one CSV field at o, UTF-8, quoted when they need it;
// returns the end. There must be room for MostBytes(n).
// True when one of the 8 bytes of w is a byte that needs quotes or
// conversion (the bit tricks find a zero byte in w ^ c for each c).
inline bool Special8(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  return (w & kHigh) != 0 || has_zero(w ^ (kOnes * ',')) || has_zero(w ^ (kOnes * '"')) ||
         has_zero(w ^ (kOnes * '\r')) || has_zero(w ^ (kOnes * '\n'));
}

bool NeedsWork(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (Special8(w)) return true;
  }
  std::uint8_t any = 0;
  for (; i < n; ++i) any |= kClass.of[p[i]];
  return any != 0;
}

char* EmitField(char* o, const std::uint8_t* p, std::size_t n) {
  if (!NeedsWork(p, n)) {
    std::memcpy(o, p, n);
    return o + n;
  }
  bool quote = false;
  for (std::size_t i = 0; i < n && !quote; ++i) quote = kClass.of[p[i]] == 1;
  if (quote) *o++ = '"';
  const Utf8Table& utf8 = Utf8();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    if (c == '"') *o++ = '"';
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else {
      std::memcpy(o, utf8.bytes[c].data(), 4);
      o += utf8.length[c];
    }
  }
  if (quote) *o++ = '"';
  return o;
}

// The same into a string, for texts of any length (memos, names).
void AppendField(std::string& out, std::string_view s) {
  std::string field(MostBytes(s.size()) + 4, '\0');
  char* end = EmitField(field.data(), reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  out.append(field.data(), static_cast<std::size_t>(end - field.data()));
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

struct Output {
  std::FILE* stream = nullptr;  // standard output
  platform::File file;
  std::string name;
  int Write(const char* bytes, std::size_t size) {
    if (size == 0) return 0;
    if (stream != nullptr) return std::fwrite(bytes, 1, size, stream) == size ? 0 : 101;
    return file.Write(bytes, size);
  }
};

// Writes field f's value of a record at o (room for MostBytes(length)
// and the date's 10); a memo's text goes to `memo_text` instead, and o is
// returned as it was with *is_memo set.
char* EmitValue(char* o, const FieldDesc& f, const std::uint8_t* p) {
  std::size_t n = f.Length;
  switch (f.Type) {
    case 'C':
      while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
      return EmitField(o, p, n);
    case 'N': {
      // The padding of blanks or NUL bytes on either side is not the number.
      std::size_t i = 0;
      while (i < n && (p[i] == ' ' || p[i] == 0)) ++i;
      while (n > i && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
      return EmitField(o, p + i, n - i);
    }
    case 'D': {
      bool digits = n == 8, blank = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != ' ') blank = false;
        if (p[i] < '0' || p[i] > '9') digits = false;
      }
      if (blank) return o;
      if (digits) {
        std::memcpy(o, p, 4);
        o[4] = '-';
        std::memcpy(o + 5, p + 4, 2);
        o[7] = '-';
        std::memcpy(o + 8, p + 6, 2);
        return o + 10;
      }
      while (n > 0 && p[n - 1] == ' ') --n;
      return EmitField(o, p, n);
    }
    case 'L': {
      const std::uint8_t c = n > 0 ? p[0] : ' ';
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') *o++ = 'T';
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') *o++ = 'F';
      return o;
    }
    default:
      return o;
  }
}

void AppendMemo(std::string& out, const FieldDesc& f, MemoFile& memo, const TableFile& t,
                std::int32_t record, bool* memo_warned) {
  const MemoText m = ReadMemoField(memo, t, f);
  if (m.ok) {
    AppendField(out, m.text);
  } else if (!memo.present) {
    if (!*memo_warned) {
      std::fprintf(stderr, "tabidx: %s is missing; its memos are left empty\n", memo.name.c_str());
      *memo_warned = true;
    }
  } else {
    std::fprintf(stderr, "tabidx: record %d, field %s: %s\n", record, f.Name.c_str(), m.problem.c_str());
  }
}

}  // namespace

int TabidxExport(const std::vector<std::string>& args) {
  std::string table, out_name, fields_arg;
  bool skip_deleted = false, bad = false, have_fields = false;
  for (std::size_t i = 0; i < args.size() && !bad; ++i) {
    if (args[i] == "-o" && i + 1 < args.size() && out_name.empty()) {
      out_name = args[++i];
      bad = out_name.empty();
    } else if (args[i] == "-f" && i + 1 < args.size() && !have_fields) {
      fields_arg = args[++i];
      have_fields = true;
    } else if (args[i] == "-d") {
      skip_deleted = true;
    } else if (args[i].empty() || args[i][0] == '-' || !table.empty()) {
      bad = true;
    } else {
      table = args[i];
    }
  }
  if (bad || table.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::vector<std::uint8_t> record;
  // Export only reads: the table is opened for reading.
  if (!tabidx::OpenTable(table, record, true)) return toolkit::shared.ErrorNumber;
  TableFile& t = CurrentWorkArea().Table;

  std::vector<const FieldDesc*> chosen;
  if (have_fields) {
    std::size_t start = 0;
    while (start <= fields_arg.size()) {
      const std::size_t comma = std::min(fields_arg.find(',', start), fields_arg.size());
      const std::string name = fields_arg.substr(start, comma - start);
      const FieldDesc* found = nullptr;
      for (const FieldDesc& f : t.Fields) {
        if (SameName(f.Name, name)) found = &f;
        if (found != nullptr) break;
      }
      if (found == nullptr) {
        std::fprintf(stderr, "tabidx: %s has no field %s\n", t.Name.c_str(), name.c_str());
        CloseDatabases();
        return 1;
      }
      chosen.push_back(found);
      start = comma + 1;
    }
  } else {
    for (const FieldDesc& f : t.Fields) chosen.push_back(&f);
  }

  Output out;
  if (out_name.empty()) {
    out.stream = stdout;
  } else {
    // The table and its memo file are never the output.
    MemoFile memo_check;
    OpenMemo(t, &memo_check);
    if (t.File.SameFileAsName(out_name) ||
        (memo_check.present && memo_check.file.SameFileAsName(out_name))) {
      std::fprintf(stderr, "tabidx: %s is the table's own file; nothing written\n", out_name.c_str());
      CloseDatabases();
      return 1;
    }
    if (const int err = out.file.Create(out_name)) {
      std::fprintf(stderr, "tabidx: cannot write %s (%s)\n", out_name.c_str(),
                   std::string(ErrorMessage(err)).c_str());
      CloseDatabases();
      return err;
    }
    out.name = out_name;
  }

  MemoFile memo;
  bool wants_memo = false;
  for (const FieldDesc* f : chosen) wants_memo = wants_memo || f->Type == 'M';
  if (wants_memo) OpenMemo(t, &memo);
  bool memo_warned = false;

  // A record's CSV, memo texts aside, never needs more than `most` bytes:
  // the buffer has that much room before each record.
  std::size_t most = 2;
  for (const FieldDesc* f : chosen) most += MostBytes(f->Length) + 10 + 1;
  std::string header;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (i > 0) header += ',';
    AppendField(header, chosen[i]->Name);
  }
  header += "\r\n";
  std::string buf(kFlushAt + most + header.size(), '\0');
  std::memcpy(buf.data(), header.data(), header.size());
  std::size_t used = header.size();
  auto room = [&](std::size_t extra) {
    if (used + extra > buf.size()) buf.resize(std::max(buf.size() * 2, used + extra));
  };
  int err = 0;
  std::string text;
  for (std::int32_t n = 1; n <= t.RecordCount && err == 0; ++n) {
    ReadRecord(t, n);  // a record that cannot be read halts
    if (!engine.DbOk) break;
    const std::uint8_t* raw = t.RawRecord.data();
    if (skip_deleted && raw[0] == '*') continue;
    room(most);
    char* o = buf.data() + used;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (i > 0) *o++ = ',';
      const FieldDesc& f = *chosen[i];
      if (f.Type != 'M') {
        o = EmitValue(o, f, raw + f.Offset);
        continue;
      }
      // A memo's text has no bound of its own.
      used = static_cast<std::size_t>(o - buf.data());
      text.clear();
      AppendMemo(text, f, memo, t, n, &memo_warned);
      room(text.size() + most);
      std::memcpy(buf.data() + used, text.data(), text.size());
      o = buf.data() + used + text.size();
    }
    *o++ = '\r';
    *o++ = '\n';
    used = static_cast<std::size_t>(o - buf.data());
    if (used >= kFlushAt) {
      err = out.Write(buf.data(), used);
      used = 0;
    }
  }
  if (err == 0) err = out.Write(buf.data(), used);
  if (err == 0 && out.stream != nullptr && std::fflush(out.stream) != 0) err = 101;
  if (err == 0 && out.file.IsOpen()) err = out.file.Close();
  CloseDatabases();
  if (err != 0) {
    std::fprintf(stderr, "tabidx: cannot write %s (%s)\n",
                 out_name.empty() ? "standard output" : out_name.c_str(),
                 std::string(ErrorMessage(err)).c_str());
    return err;
  }
  return toolkit::shared.ErrorNumber;
}
