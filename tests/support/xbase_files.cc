/*
 * Builds complete table and memo files in memory as byte strings. Each builder starts from a
 * zeroed header, patches numbers into it at fixed offsets and appends the records or memos behind
 * it. The memo builders write the next free block last, once the memos have set the size, and add
 * each memo's first block to the caller's list without clearing it. MemoRef turns such a number
 * into field text for a table record.
 */
#include "tests/support/xbase_files.h"

#include <cstdio>
#include <cstring>

namespace kit_test {

namespace {

void Put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutBe32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}
// Rounds up to a multiple of size, which must not be 0: with 512, 600 bytes become 1024 and 1024
// stay as they are.
void PadTo(std::string& b, std::size_t size) {
  if (b.size() % size != 0) b.append(size - b.size() % size, '\0');
}

}  // namespace

std::string Le32(std::uint32_t v) {
  std::string b(4, '\0');
  Put32(b, 0, v);
  return b;
}
std::string Le64(std::uint64_t v) {
  std::string b(8, '\0');
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}
std::string LeDouble(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return Le64(bits);
}

std::string VfpTable(std::uint8_t version, const std::vector<VfpField>& fields,
                     const std::vector<std::string>& records) {
  const std::size_t n = fields.size();
  // Two fields give 32 * 3 + 1 + 263 = 360 bytes.
  const std::size_t header_length = 32 * (n + 1) + 1 + 263;
  std::size_t record_length = 1;
  for (const VfpField& f : fields) record_length += static_cast<std::size_t>(f.length);
  std::string b(header_length, '\0');
  b[0] = static_cast<char>(version);
  b[1] = 124;
  b[2] = 5;
  b[3] = 6;
  Put32(b, 4, static_cast<std::uint32_t>(records.size()));
  Put16(b, 8, static_cast<unsigned>(header_length));
  Put16(b, 10, static_cast<unsigned>(record_length));
  std::uint32_t offset = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const VfpField& f = fields[i];
    const std::size_t d = 32 * (i + 1);
    // Overwrites zeros in place; a name of at most 10 bytes keeps a zero before the type at offset
    // 11.
    b.replace(d, f.name.size(), f.name);
    b[d + 11] = f.type;
    Put32(b, d + 12, offset);
    b[d + 16] = static_cast<char>(f.length);
    b[d + 17] = static_cast<char>(f.decimals);
    b[d + 18] = static_cast<char>(f.flags);
    offset += static_cast<std::uint32_t>(f.length);
  }
  b[32 * (n + 1)] = 0x0D;
  for (const std::string& r : records) {
    std::string rec = r;
    // Short records are filled with blanks, not zeros, and long ones cut, so that every record has
    // the length the header states.
    rec.resize(record_length - 1, ' ');
    b += ' ' + rec;
  }
  b += '\x1A';
  return b;
}

std::string Dbt3(const std::vector<std::string>& memos, std::vector<std::uint32_t>* blocks) {
  std::string b(512, '\0');
  for (const std::string& m : memos) {
    blocks->push_back(static_cast<std::uint32_t>(b.size() / 512));
    b += m;
    b += "\x1A\x1A";
    PadTo(b, 512);
  }
  Put32(b, 0, static_cast<std::uint32_t>(b.size() / 512));
  return b;
}

std::string Dbt4(const std::vector<std::string>& memos, std::uint16_t block_size,
                 std::vector<std::uint32_t>* blocks) {
  // The header fills whole blocks: with 64-byte blocks the first memo is block 8, with 1024-byte
  // blocks it is block 1.
  std::string b(block_size < 512 ? 512 : block_size, '\0');
  PadTo(b, block_size);
  b[16] = 0x03;
  Put16(b, 20, block_size);
  for (const std::string& m : memos) {
    blocks->push_back(static_cast<std::uint32_t>(b.size() / block_size));
    const std::size_t at = b.size();
    // The explicit 4 keeps the zero byte, at which a plain C string would end.
    b += std::string("\xFF\xFF\x08\x00", 4) + Le32(0);
    Put32(b, at + 4, static_cast<std::uint32_t>(m.size() + 8));
    b += m;
    PadTo(b, block_size);
  }
  Put32(b, 0, static_cast<std::uint32_t>(b.size() / block_size));
  return b;
}

std::string Fpt(const std::vector<FptMemo>& memos, std::uint16_t block_size,
                std::vector<std::uint32_t>* blocks) {
  std::string b(512, '\0');
  PadTo(b, block_size);
  b[6] = static_cast<char>(block_size >> 8);
  b[7] = static_cast<char>(block_size & 0xFF);
  for (const FptMemo& m : memos) {
    blocks->push_back(static_cast<std::uint32_t>(b.size() / block_size));
    const std::size_t at = b.size();
    b += std::string(8, '\0');
    PutBe32(b, at, m.type);
    // Unlike in Dbt4, the length leaves out the 8 bytes before the data.
    PutBe32(b, at + 4, static_cast<std::uint32_t>(m.data.size()));
    b += m.data;
    PadTo(b, block_size);
  }
  PutBe32(b, 0, static_cast<std::uint32_t>(b.size() / block_size));
  return b;
}

std::string MemoRef(std::uint32_t block) {
  if (block == 0) return std::string(10, ' ');
  char buf[16];
  // Block 7 becomes nine blanks and a 7; the largest 32-bit number has exactly ten digits, so the
  // width always holds.
  std::snprintf(buf, sizeof buf, "%10u", block);
  return buf;
}

}  // namespace kit_test
