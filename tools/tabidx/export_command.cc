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
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "toolkit/table/memo.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "tools/tabidx/commands.h"
#include "tools/tabidx/csv_value.h"
#include "tools/tabidx/field_key.h"

namespace {

using namespace toolkit::table;

constexpr char kUsage[] = "usage: tabidx export TABLE [-o FILE] [-f FIELD,...] [-d]\n";
constexpr std::size_t kFlushAt = 1 << 20;

using tabidx::csv::MostBytes;

// One field into a string, for texts of any length (memos, names).
void AppendField(std::string& out, std::string_view s) {
  std::string field(MostBytes(s.size()) + 4, '\0');
  char* end = tabidx::csv::EmitField(field.data(), reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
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
  // The values are written from a copy of the record with room after it,
  // and may write a few bytes past their end (see csv_value.h).
  std::size_t most = 2;
  for (const FieldDesc* f : chosen) most += MostBytes(f->Length) + 10 + 1 + tabidx::csv::kSlack;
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
  std::vector<std::uint8_t> padded;
  for (std::int32_t n = 1; n <= t.RecordCount && err == 0; ++n) {
    ReadRecord(t, n);  // a record that cannot be read halts
    if (!engine.DbOk) break;
    if (skip_deleted && t.RawRecord[0] == '*') continue;
    if (padded.size() < t.RawRecord.size() + tabidx::csv::kSlack) padded.resize(t.RawRecord.size() + tabidx::csv::kSlack);
    std::memcpy(padded.data(), t.RawRecord.data(), t.RawRecord.size());
    const std::uint8_t* raw = padded.data();
    room(most);
    char* o = buf.data() + used;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (i > 0) *o++ = ',';
      const FieldDesc& f = *chosen[i];
      if (f.Type != 'M') {
        o = tabidx::csv::EmitValue(o, f.Type, f.Length, raw + f.Offset);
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
