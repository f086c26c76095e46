/*
 * Builds the header in memory as raw bytes, with numbers stored low byte first whatever the host's
 * byte order.
 */
#include "tests/support/dbf_header.h"

namespace kit_test {

std::string DbfHeader(std::uint32_t count, const std::vector<DbfField>& fields, int year, int month, int day) {
  std::size_t record_length = 1;
  for (const DbfField& f : fields) record_length += static_cast<std::size_t>(f.length);
  // Two fields of 10 and 5 bytes give a header of 32 + 64 + 1 = 97 bytes and, with the flag byte,
  // records of 16.
  const std::size_t header_length = 32 + 32 * fields.size() + 1;
  auto put = [](std::string& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string h(32, '\0');
  h[0] = 0x03;
  h[1] = static_cast<char>(year);
  h[2] = static_cast<char>(month);
  h[3] = static_cast<char>(day);
  put(h, 4, count, 4);
  put(h, 8, static_cast<std::uint32_t>(header_length), 2);
  put(h, 10, static_cast<std::uint32_t>(record_length), 2);
  for (const DbfField& f : fields) {
    std::string d(32, '\0');
    // Replacing as many bytes as the name has keeps the descriptor at 32 bytes.
    d.replace(0, f.name.size(), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    h += d;
  }
  return h + "\r";
}

}  // namespace kit_test
