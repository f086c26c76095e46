#include "survey/survey_table.h"

#include <array>

#include "platform/dos_error.h"

namespace survey::table {

namespace {

std::uint16_t GetU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsKnownType(std::uint8_t type) {
  return type == 'C' || type == 'D' || type == 'L' || type == 'M' || type == 'N';
}

void SetStatus(SurveyTable& table, int error) {
  table.TableError = error;
  table.TableOk = error == 0;
}

// Ends a failed opening: the file is closed and nothing of the header kept.
void Refuse(SurveyTable& table, int error) {
  table.file.Close();
  table.fields.clear();
  table.record.clear();
  SetStatus(table, error);
}

}  // namespace

void OpenSurveyTable(SurveyTable& table) {
  table.file.Close();
  table.fields.clear();
  table.record.clear();
  table.record_count = 0;
  table.header_length = 0;
  table.record_length = 0;

  int error = table.file.Open(table.file_name, platform::OpenMode::kRead);
  if (error != 0) return Refuse(table, error);

  std::array<std::uint8_t, kHeaderReadSize> header{};
  std::size_t got = 0;
  error = table.file.Read(header.data(), header.size(), &got);
  if (error != 0) return Refuse(table, error);

  // A file too short for the fixed part cannot say what it is.
  if (got < kFixedHeaderSize) return Refuse(table, kNotATable);
  const std::uint8_t version = header[kVersionOffset];
  if (version != kVersionPlain && version != kVersionWithMemo) return Refuse(table, kNotATable);

  const auto record_count = static_cast<std::int32_t>(GetU32(&header[kRecordCountOffset]));
  const std::uint16_t header_length = GetU16(&header[kHeaderLengthOffset]);
  const std::uint16_t record_length = GetU16(&header[kRecordLengthOffset]);
  // The header must hold its fixed part and at least the terminator, and all
  // of it must have been read (a header over 4129 bytes never is).
  if (header_length <= kFixedHeaderSize || got < header_length) return Refuse(table, kNotATable);

  // The walk never leaves the header: a descriptor is taken only when all
  // its 32 bytes lie before the header length. Without a terminator the
  // list is whole only when it reaches the header's last byte (the slot
  // left then holds at most that one byte, whatever it is); a header that
  // ends further inside a descriptor is refused.
  std::vector<SurveyField> fields;
  std::uint32_t offset = 1;  // byte 0 of a record is the deletion flag
  bool terminated = false;
  std::size_t pos = kFixedHeaderSize;
  for (; pos < header_length; pos += kDescriptorSize) {
    if (header[pos] == kHeaderTerminator) {
      terminated = true;
      break;
    }
    if (pos + kDescriptorSize > header_length) break;
    const std::uint8_t* d = &header[pos];
    if (!IsKnownType(d[kDescriptorTypeOffset])) return Refuse(table, kBadFieldType);
    SurveyField field;
    field.type = static_cast<char>(d[kDescriptorTypeOffset]);
    field.width = d[kDescriptorLengthOffset];
    field.decimals = d[kDescriptorDecimalsOffset];
    field.offset = static_cast<std::uint16_t>(offset);
    offset += field.width;
    fields.push_back(field);
  }
  if (!terminated && pos + 1 < header_length) return Refuse(table, kNotATable);
  // Fields reaching past the record would be read from bytes no record
  // read ever fills: the header is damaged.
  if (offset > record_length) return Refuse(table, kNotATable);

  table.record_count = record_count;
  table.header_length = header_length;
  table.record_length = record_length;
  table.fields = std::move(fields);
  table.record.assign(record_length, 0);
  SetStatus(table, 0);
}

void ReadSurveyRecord(SurveyTable& table, std::int32_t n) {
  if (!table.file.IsOpen()) return SetStatus(table, platform::kDosFileNotOpen);
  if (n < 1 || n > table.record_count) return SetStatus(table, kNoSuchRecord);
  const std::int64_t position =
      table.header_length + static_cast<std::int64_t>(n - 1) * table.record_length;
  int error = table.file.Seek(position);
  if (error != 0) return SetStatus(table, error);
  if (table.record.empty()) return SetStatus(table, 0);
  // A short read fills only the bytes it got; the rest keep their former
  // contents. A record missing altogether leaves the buffer as it was.
  std::size_t got = 0;
  error = table.file.Read(table.record.data(), table.record.size(), &got);
  if (error != 0) return SetStatus(table, error);
  if (got == 0) return SetStatus(table, platform::kDosDiskReadError);
  SetStatus(table, 0);
}

std::string SurveyFieldText(const SurveyTable& table, int n) {
  if (n < 1 || n > FieldCount(table)) return {};
  const SurveyField& field = table.fields[static_cast<std::size_t>(n - 1)];
  // OpenSurveyTable made sure every field lies inside the record.
  if (static_cast<std::size_t>(field.offset) + field.width > table.record.size()) return {};
  return std::string(reinterpret_cast<const char*>(table.record.data()) + field.offset, field.width);
}

int FieldCount(const SurveyTable& table) { return static_cast<int>(table.fields.size()); }

}  // namespace survey::table
