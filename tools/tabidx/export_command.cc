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

// Appends the bytes as one CSV field, UTF-8, quoted when they need it.
void AppendField(std::string& out, const std::uint8_t* p, std::size_t n) {
  bool quote = false;
  bool ascii = true;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') quote = true;
    if (c >= 0x80) ascii = false;
  }
  if (quote) out += '"';
  if (ascii && !quote) {
    out.append(reinterpret_cast<const char*>(p), n);
  } else {
    const Utf8Table& utf8 = Utf8();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t c = p[i];
      if (c == '"') out += '"';
      out.append(utf8.bytes[c].data(), utf8.length[c]);
    }
  }
  if (quote) out += '"';
}
void AppendField(std::string& out, std::string_view s) {
  AppendField(out, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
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
  int Write(const std::string& bytes) {
    if (stream != nullptr) {
      return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 0 : 101;
    }
    return file.Write(bytes.data(), bytes.size());
  }
};

void AppendValue(std::string& out, const FieldDesc& f, const std::uint8_t* p, MemoFile& memo,
                 const TableFile& t, std::int32_t record, bool* memo_warned) {
  std::size_t n = f.Length;
  switch (f.Type) {
    case 'C':
      while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
      AppendField(out, p, n);
      break;
    case 'N': {
      std::size_t i = 0;
      while (i < n && p[i] == ' ') ++i;
      while (n > i && p[n - 1] == ' ') --n;
      AppendField(out, p + i, n - i);
      break;
    }
    case 'D': {
      bool digits = n >= 8, blank = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != ' ') blank = false;
        if (i < 8 && (p[i] < '0' || p[i] > '9')) digits = false;
      }
      if (blank) break;
      if (digits && n == 8) {
        const char d[10] = {static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2]),
                            static_cast<char>(p[3]), '-', static_cast<char>(p[4]), static_cast<char>(p[5]),
                            '-', static_cast<char>(p[6]), static_cast<char>(p[7])};
        out.append(d, 10);
      } else {
        while (n > 0 && p[n - 1] == ' ') --n;
        AppendField(out, p, n);
      }
      break;
    }
    case 'L': {
      const std::uint8_t c = n > 0 ? p[0] : ' ';
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') out += 'T';
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') out += 'F';
      break;
    }
    case 'M': {
      const MemoText m = ReadMemoField(memo, t, f);
      if (m.ok) {
        AppendField(out, m.text);
      } else if (!memo.present) {
        if (!*memo_warned) {
          std::fprintf(stderr, "tabidx: %s is missing; its memos are left empty\n", memo.name.c_str());
          *memo_warned = true;
        }
      } else {
        std::fprintf(stderr, "tabidx: record %d, field %s: %s\n", record, f.Name.c_str(),
                     m.problem.c_str());
      }
      break;
    }
    default:
      break;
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

  std::string buf;
  buf.reserve(kFlushAt + 4096);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (i > 0) buf += ',';
    AppendField(buf, chosen[i]->Name);
  }
  buf += "\r\n";
  int err = 0;
  for (std::int32_t n = 1; n <= t.RecordCount && err == 0; ++n) {
    ReadRecord(t, n);  // a record that cannot be read halts
    if (!engine.DbOk) break;
    const std::uint8_t* raw = t.RawRecord.data();
    if (skip_deleted && raw[0] == '*') continue;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (i > 0) buf += ',';
      AppendValue(buf, *chosen[i], raw + chosen[i]->Offset, memo, t, n, &memo_warned);
    }
    buf += "\r\n";
    if (buf.size() >= kFlushAt) {
      err = out.Write(buf);
      buf.clear();
    }
  }
  if (err == 0) err = out.Write(buf);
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
