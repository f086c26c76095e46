// Memo text: the read-only side of the memo files a table's memo fields
// point into. Nothing is ever written to a memo file, and the ten bytes of a
// memo field stay as they are.
//
// The memo file sits beside the table under the table's name with .DBT
// (dBASE) or .FPT (FoxPro); the other extension is tried when it is not
// there (a .DBT found so is read as dBASE III's, an .FPT as FoxPro's). A
// table whose version byte names no memo file has its memo fields looked
// up as dBASE III's. A memo field holds the number of the memo's first block, as text
// right-aligned in its ten bytes (a Visual FoxPro view gives the same text);
// blanks or 0 mean no memo.
//
// dBASE III .DBT, blocks of 512 bytes:
//   Offset  Size  Meaning
//   0       4     next free block, little-endian (not needed for reading)
//   4       508   unused
//   a memo: its text from the block's start up to 0x1A 0x1A, across blocks
// dBASE IV .DBT:
//   0       4     next free block, little-endian
//   16      1     version (3)
//   20      2     block size, little-endian (512 when 0)
//   a memo: FF FF 08 00, length (4, little-endian, these 8 bytes
//   included), the text
// FoxPro .FPT (numbers big-endian):
//   0       4     next free block
//   6       2     block size (1 when 0)
//   a memo: type (4: 0 picture, 1 text, 2 object), length (4), the data
//
// Whatever a memo file holds, a read stays inside it and gives the text or
// a line that says what is wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "toolkit/table/table.h"

namespace toolkit::table {

// The text of one memo, code page 437 bytes, or why there is none.
struct MemoText {
  bool ok = false;      // the text is the memo's (empty for no memo)
  std::string text;
  std::string problem;  // when not ok: one line for the user
};

// Reading a memo file: `read` gives up to `size` bytes at `offset` into
// `out` and returns how many it gave (0 at the end or on failure); `size`
// is the file's size. `name` names the file in the problem lines.
struct MemoSource {
  std::function<std::size_t(std::int64_t offset, std::size_t size, std::uint8_t* out)> read;
  std::int64_t size = 0;
  std::string name;
};

// The memo at `block` of a memo file of kind `kind`.
MemoText ReadMemo(MemoKind kind, const MemoSource& source, std::uint32_t block);
// The block number of a memo field's bytes; false when the bytes are
// neither blanks nor a number (nothing to read then). 0: no memo.
bool MemoBlock(const std::uint8_t* field, std::size_t length, std::uint32_t* block);

// An open memo file of a table, kept while a program reads many memos.
struct MemoFile {
  MemoKind kind = MemoKind::kNone;
  std::string name;      // the file found, or the name looked for
  platform::File file;
  bool present = false;
  std::int64_t size = 0;
};
// Opens the memo file of table t (read only). A missing file is no error
// here: the memos read from it say so.
void OpenMemo(const TableFile& t, MemoFile* memo);
// The memo that memo field `field` (of t's fields) of t.RawRecord points at.
MemoText ReadMemoField(MemoFile& memo, const TableFile& t, const FieldDesc& field);

// The memo of field n of the current record of the current area (the memo
// file opened and closed again).
MemoText CurrentMemo(std::uint8_t n);

// The first line of a memo's text: up to the first CR or LF, soft returns
// (0x8D) read as blanks.
std::string FirstLine(std::string_view text);

}  // namespace toolkit::table
