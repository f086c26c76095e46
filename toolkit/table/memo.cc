/*
 * Finds a table's memo file and takes one memo's text out of it. OpenMemo chooses the file and
 * notes its kind and size in a MemoFile, which ReadMemoField needs; that function gets the block
 * number from the raw record and wraps the file in a MemoSource for ReadMemo, which picks the
 * reader for the format. The readers fetch their bytes through ReadExact, which checks each range
 * against the file's size, and answer with Text or Problem. CurrentMemo runs the whole path for a
 * single field.
 */
#include "toolkit/table/memo.h"

#include <algorithm>
#include <vector>

#include "toolkit/table/shared_state.h"

namespace toolkit::table {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// The longest memo text read; a memo that claims more, or runs on without
// its end mark, is taken as damaged.
constexpr std::int64_t kMaxMemo = 64 * 1024 * 1024;

// Each byte is widened before the shift, since a byte of 0x80 or more moved up 24 bits would not
// fit a signed int. The bytes 08 01 00 00 give 264.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// ok stays false from its default, which is what marks the result as a failure.
MemoText Problem(std::string line) {
  MemoText m;
  m.problem = std::move(line);
  return m;
}

MemoText Text(std::string text) {
  MemoText m;
  m.ok = true;
  m.text = std::move(text);
  return m;
}

// Exactly `size` bytes at `offset`, or false.
bool ReadExact(const MemoSource& s, std::int64_t offset, std::size_t size, std::uint8_t* out) {
  // The size is compared with what is left after the offset instead of adding the two, so a huge
  // size cannot overflow the sum. The earlier tests make sure that the remainder is not negative.
  if (offset < 0 || offset > s.size || static_cast<std::int64_t>(size) > s.size - offset) return false;
  std::size_t done = 0;
  while (done < size) {
    const std::size_t got = s.read(offset + static_cast<std::int64_t>(done), size - done, out + done);
    // A short read is continued where it stopped, but one that gives nothing must end the loop or
    // it would run forever.
    if (got == 0) return false;
    done += got;
  }
  return true;
}

std::string Beyond(const MemoSource& s, std::uint32_t block) {
  return "The memo points to block " + std::to_string(block) + ", beyond the end of " + s.name + ".";
}

std::string Damaged(const MemoSource& s, std::string_view what) {
  return s.name + " is damaged: " + std::string(what) + ".";
}

// This format stores no length, so the text is gathered chunk by chunk until the end mark turns
// up.
MemoText ReadDbase3(const MemoSource& s, std::uint32_t block) {
  // Widened to 64 bits first, as a large block number times 512 does not fit 32. Block 3 starts at
  // byte 1536.
  const std::int64_t start = std::int64_t{block} * 512;
  if (start >= s.size) return Problem(Beyond(s, block));
  std::string text;
  std::vector<std::uint8_t> buf(kChunk);
  std::int64_t at = start;
  while (at < s.size) {
    // Tested before each chunk, so a memo without an end mark is given up after 1024 chunks of 64
    // KB.
    if (at - start >= kMaxMemo) {
      return Problem(Damaged(s, "the memo at block " + std::to_string(block) + " has no end"));
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, s.size - at));
    if (!ReadExact(s, at, want, buf.data())) return Problem("Cannot read " + s.name + ".");
    for (std::size_t i = 0; i < want; ++i) {
      if (buf[i] == 0x1A) {
        // The end is 0x1A 0x1A; a single 0x1A at the end of the file ends
        // it too.
        const std::int64_t next = at + static_cast<std::int64_t>(i) + 1;
        // This preset stands when the mark is the file's last byte. When it is the last byte of a
        // chunk only, the byte after it is read separately, so that a pair split between two
        // chunks is still found.
        std::uint8_t after = 0x1A;  // the end of the file
        if (i + 1 < want) {
          after = buf[i + 1];
        } else if (next < s.size && !ReadExact(s, next, 1, &after)) {
          return Problem("Cannot read " + s.name + ".");
        }
        const bool pair = after == 0x1A;
        // A single 0x1A followed by something else is kept as part of the text, and the search
        // goes on.
        if (pair) {
          text.append(reinterpret_cast<const char*>(buf.data()), i);
          return Text(std::move(text));
        }
      }
    }
    text.append(reinterpret_cast<const char*>(buf.data()), want);
    at += static_cast<std::int64_t>(want);
  }
  // The file ends before the memo's end mark: the text up to there.
  return Text(std::move(text));
}

MemoText ReadDbase4(const MemoSource& s, std::uint32_t block) {
  std::uint8_t head[22];
  if (!ReadExact(s, 0, sizeof head, head)) return Problem(Damaged(s, "its header is cut short"));
  // The low byte comes first: 00 04 gives blocks of 1024 bytes.
  std::uint32_t block_size = static_cast<std::uint32_t>(head[20] | (head[21] << 8));
  if (block_size == 0) block_size = 512;
  const std::int64_t start = std::int64_t{block} * block_size;
  if (start + 8 > s.size) return Problem(Beyond(s, block));
  std::uint8_t mark[8];
  if (!ReadExact(s, start, sizeof mark, mark)) return Problem(Beyond(s, block));
  if (!(mark[0] == 0xFF && mark[1] == 0xFF && mark[2] == 0x08 && mark[3] == 0x00)) {
    return Problem(Damaged(s, "block " + std::to_string(block) + " does not start a memo"));
  }
  const std::uint32_t length = Le32(mark + 4);
  // The length comes from the file, so it is checked against the limit, the prefix and the file's
  // end before any memory is taken for the text.
  if (length > kMaxMemo) {
    return Problem(Damaged(s, "the memo at block " + std::to_string(block) + " is too long"));
  }
  // The length counts its own 8-byte prefix. Anything smaller would wrap around in the unsigned
  // length - 8 below; 108 leaves 100 bytes of text.
  if (length < 8) return Problem(Damaged(s, "the memo at block " + std::to_string(block) + " has no length"));
  if (std::int64_t{length} > s.size - start) {
    return Problem(Damaged(s, "the memo at block " + std::to_string(block) + " runs past the end of the file"));
  }
  std::string text(length - 8, '\0');
  if (!ReadExact(s, start + 8, text.size(), reinterpret_cast<std::uint8_t*>(text.data()))) {
    return Problem("Cannot read " + s.name + ".");
  }
  // Some writers end the text with 0x1A as well.
  const std::size_t end = text.find('\x1A');
  if (end != std::string::npos) text.resize(end);
  return Text(std::move(text));
}

MemoText ReadFox(const MemoSource& s, std::uint32_t block) {
  std::uint8_t head[8];
  if (!ReadExact(s, 0, sizeof head, head)) return Problem(Damaged(s, "its header is cut short"));
  // The high byte comes first here: 00 40 gives blocks of 64 bytes.
  std::uint32_t block_size = static_cast<std::uint32_t>((head[6] << 8) | head[7]);
  if (block_size == 0) block_size = 1;
  const std::int64_t start = std::int64_t{block} * block_size;
  // With blocks of 64 bytes, block 7 would start at 448 and is refused, while block 8 starts at
  // 512 and is the first allowed.
  if (start < 512) {
    return Problem(Damaged(s, "the memo points to block " + std::to_string(block) + ", inside the header"));
  }
  if (start + 8 > s.size) return Problem(Beyond(s, block));
  std::uint8_t mark[8];
  if (!ReadExact(s, start, sizeof mark, mark)) return Problem(Beyond(s, block));
  const std::uint32_t type = Be32(mark);
  const std::uint32_t length = Be32(mark + 4);
  // Unlike in dBASE IV, the length leaves out the 8-byte prefix, so those bytes are taken off the
  // space left. The check of start + 8 above keeps the result from going negative.
  if (std::int64_t{length} > s.size - start - 8) {
    return Problem(Damaged(s, "the memo at block " + std::to_string(block) + " runs past the end of the file"));
  }
  if (length > kMaxMemo) {
    return Problem(Damaged(s, "the memo at block " + std::to_string(block) + " is too long"));
  }
  // The type is judged after the length, so a picture that runs past the file's end is reported as
  // damage.
  if (type == 0) return Problem("The memo at block " + std::to_string(block) + " is a picture, not text.");
  if (type == 2) return Problem("The memo at block " + std::to_string(block) + " is an object, not text.");
  if (type != 1) return Problem(Damaged(s, "the memo at block " + std::to_string(block) + " is of no known type"));
  std::string text(length, '\0');
  if (!ReadExact(s, start + 8, text.size(), reinterpret_cast<std::uint8_t*>(text.data()))) {
    return Problem("Cannot read " + s.name + ".");
  }
  return Text(std::move(text));
}

std::string WithExtension(std::string_view table, std::string_view ext) {
  std::string name(table);
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.find_last_of('.');
  // A dot counts only after the last slash: "cust.dbf" loses its ending, while "data.old/cust"
  // keeps its folder name whole and simply gains the extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return name + std::string(ext);
}

}  // namespace

MemoText ReadMemo(MemoKind kind, const MemoSource& source, std::uint32_t block) {
  // Answered before the kind is looked at, so an empty memo succeeds even for a table without a
  // memo file.
  if (block == 0) return Text("");
  switch (kind) {
    case MemoKind::kDbase3: return ReadDbase3(source, block);
    case MemoKind::kDbase4: return ReadDbase4(source, block);
    case MemoKind::kFox: return ReadFox(source, block);
    case MemoKind::kNone: break;
  }
  return Problem("The table has no memo file.");
}

// Blanks and NULs may stand around the digits but not between them: "   12 " gives 12 and "1 2" is
// refused. A field of blanks gives 0, and *block is left untouched on failure.
bool MemoBlock(const std::uint8_t* field, std::size_t length, std::uint32_t* block) {
  std::uint64_t v = 0;
  bool digits = false, after = false;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = field[i];
    if (c == ' ' || c == 0) {
      if (digits) after = true;
      continue;
    }
    if (c < '0' || c > '9' || after) return false;
    digits = true;
    v = v * 10 + (c - '0');
    // Tested after each digit, so v never grows far enough to overflow its 64 bits, however long
    // the field is.
    if (v > 0xFFFFFFFFu) return false;
  }
  *block = static_cast<std::uint32_t>(v);
  return true;
}

void OpenMemo(const TableFile& t, MemoFile* memo) {
  // A table whose version byte says it has no memo file may still have
  // memo fields (some writers leave the byte at 0x03): its memo file is
  // looked for as a dBASE III one.
  const MemoKind kind = t.Memo == MemoKind::kNone ? MemoKind::kDbase3 : t.Memo;
  memo->kind = kind;
  // The old state is cleared and an open file closed first, so one MemoFile can serve several
  // tables in turn.
  memo->present = false;
  memo->size = 0;
  if (memo->file.IsOpen()) memo->file.Close();
  const std::string_view first = kind == MemoKind::kFox ? ".FPT" : ".DBT";
  const std::string_view second = kind == MemoKind::kFox ? ".DBT" : ".FPT";
  // Set before the search, so that the message about a missing file names the usual extension.
  memo->name = WithExtension(t.Name, first);
  for (std::string_view ext : {first, second}) {
    const std::string name = WithExtension(t.Name, ext);
    if (memo->file.Open(name, platform::OpenMode::kRead) == 0) {
      memo->name = name;
      // A file that opens but whose size cannot be had counts as missing, and the second extension
      // is not tried.
      memo->present = memo->file.Size(&memo->size) == 0;
      // The other extension holds the other family's memo file.
      if (ext != first) {
        memo->kind = ext == ".FPT" ? MemoKind::kFox : MemoKind::kDbase3;
      }
      return;
    }
  }
}

MemoText ReadMemoField(MemoFile& memo, const TableFile& t, const FieldDesc& field) {
  // The field must lie wholly inside the raw record, because its bytes are read straight from
  // there below.
  if (field.Type != 'M' || std::size_t{field.Offset} + field.Length > t.RawRecord.size()) {
    return Problem("The field is no memo field.");
  }
  std::uint32_t block = 0;
  if (!MemoBlock(t.RawRecord.data() + field.Offset, field.Length, &block)) {
    return Problem("The memo field holds no block number.");
  }
  // Comes before the test for the file, so records with empty memos read well when no memo file
  // exists.
  if (block == 0) return Text("");
  if (!memo.present) return Problem("The memo file " + memo.name + " is missing.");
  MemoSource s;
  s.size = memo.size;
  s.name = memo.name;
  platform::File& f = memo.file;
  // The lambda holds a reference to memo.file, so the source must not outlive memo. A failed seek
  // or read becomes 0 bytes, which ReadExact takes as a failure.
  s.read = [&f](std::int64_t offset, std::size_t size, std::uint8_t* out) -> std::size_t {
    std::size_t got = 0;
    if (f.Seek(offset) != 0 || f.Read(out, size, &got) != 0) return 0;
    return got;
  };
  return ReadMemo(memo.kind, s, block);
}

// n counts from 1. The memo file is searched for and opened on each call, so a loop over many
// records does better with its own MemoFile and ReadMemoField.
MemoText CurrentMemo(std::uint8_t n) {
  const WorkArea& a = CurrentWorkArea();
  if (!a.InUse || n < 1 || n > a.Table.Fields.size()) return Problem("No memo field there.");
  MemoFile memo;
  OpenMemo(a.Table, &memo);
  return ReadMemoField(memo, a.Table, a.Table.Fields[n - 1]);
}

std::string FirstLine(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == '\r' || c == '\n') break;
    // The cast matters where char is signed, as 0x8D would then be negative and never match. A
    // soft return followed by LF gives one blank and then ends the line.
    line += static_cast<unsigned char>(c) == 0x8D ? ' ' : c;
  }
  return line;
}

}  // namespace toolkit::table
