// Table and memo files of the later xBase kinds, written byte by byte by the
// tests themselves: Visual FoxPro tables, dBASE III and dBASE IV .DBT memo
// files and FoxPro .FPT memo files. Independent of the kit's readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit_test {

// A Visual FoxPro table: 32-byte descriptors with each field's offset
// (12..15) and flags (18), the terminator, 263 zero bytes, the records.
struct VfpField {
  std::string name;
  char type;
  int length;
  int decimals = 0;
  std::uint8_t flags = 0;  // 0x01 system, 0x02 nullable, 0x04 binary
};
// `records` are each record's field bytes after the flag byte.
std::string VfpTable(std::uint8_t version, const std::vector<VfpField>& fields,
                     const std::vector<std::string>& records);

// Little-endian bytes of integers and a double, for VFP field values.
std::string Le32(std::uint32_t v);
std::string Le64(std::uint64_t v);
std::string LeDouble(double v);

// dBASE III .DBT: 512-byte blocks, block 0 the header (next free block),
// each memo from block 1 on, ended by 0x1A 0x1A. `blocks` receives each
// memo's first block.
std::string Dbt3(const std::vector<std::string>& memos, std::vector<std::uint32_t>* blocks);
// dBASE IV .DBT: block size at offset 20; each memo FF FF 08 00, its length
// (header included), the text.
std::string Dbt4(const std::vector<std::string>& memos, std::uint16_t block_size,
                 std::vector<std::uint32_t>* blocks);
// FoxPro .FPT: big-endian next free block and block size (offset 6); each
// memo a big-endian type (1 text) and length, the data. The first memo
// starts after the 512-byte header.
struct FptMemo {
  std::string data;
  std::uint32_t type = 1;
};
std::string Fpt(const std::vector<FptMemo>& memos, std::uint16_t block_size,
                std::vector<std::uint32_t>* blocks);

// The ten bytes of a memo field pointing at `block` (blanks for 0).
std::string MemoRef(std::uint32_t block);

}  // namespace kit_test
