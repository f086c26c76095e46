// Small survey tables for the tests, built byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace survey_test {

struct FieldDef {
  char type = 'C';
  std::uint8_t width = 0;
  std::uint8_t decimals = 0;
};

struct TableDef {
  std::uint8_t version = 0x03;
  std::vector<FieldDef> fields;
  // Each record as its field texts, padded (or cut) to the field widths.
  std::vector<std::vector<std::string>> records;
  std::vector<bool> deleted;         // per record; missing entries: not deleted
  std::size_t extra_header_bytes = 0;  // written after the terminator, counted in the header length
  bool end_marker = true;            // 0x1A after the last record
};

inline void PutU16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
  PutU16(s, at, v & 0xFFFF);
  PutU16(s, at + 2, v >> 16);
}

inline std::size_t RecordLength(const TableDef& def) {
  std::size_t length = 1;
  for (const FieldDef& f : def.fields) length += f.width;
  return length;
}

inline std::string BuildTable(const TableDef& def) {
  const std::size_t header_length = 32 * (def.fields.size() + 1) + 1 + def.extra_header_bytes;
  std::string bytes(header_length, '\0');
  bytes[0] = static_cast<char>(def.version);
  bytes[1] = 89;
  bytes[2] = 10;
  bytes[3] = 9;
  PutU32(bytes, 4, static_cast<std::uint32_t>(def.records.size()));
  PutU16(bytes, 8, static_cast<std::uint32_t>(header_length));
  PutU16(bytes, 10, static_cast<std::uint32_t>(RecordLength(def)));
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    const std::size_t at = 32 * (i + 1);
    const std::string name = "F" + std::to_string(i + 1);
    bytes.replace(at, name.size(), name);
    bytes[at + 11] = def.fields[i].type;
    bytes[at + 16] = static_cast<char>(def.fields[i].width);
    bytes[at + 17] = static_cast<char>(def.fields[i].decimals);
  }
  bytes[32 * (def.fields.size() + 1)] = '\x0D';
  for (std::size_t r = 0; r < def.records.size(); ++r) {
    const bool deleted = r < def.deleted.size() && def.deleted[r];
    bytes += deleted ? '*' : ' ';
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      std::string value = i < def.records[r].size() ? def.records[r][i] : "";
      value.resize(def.fields[i].width, ' ');
      bytes += value;
    }
  }
  if (def.end_marker) bytes += '\x1A';
  return bytes;
}

// The usual survey table: name (C 10), date (D 8), two answers (C 5, N 3).
inline TableDef SurveyTableDef(std::vector<std::vector<std::string>> records) {
  TableDef def;
  def.fields = {{'C', 10, 0}, {'D', 8, 0}, {'C', 5, 0}, {'N', 3, 0}};
  def.records = std::move(records);
  return def;
}

}  // namespace survey_test
