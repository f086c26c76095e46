#include "toolkit/table/dbf_format.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/clock.h"
#include "toolkit/table/user_record.h"

namespace toolkit::table::dbf {

namespace {

bool ValidType(std::uint8_t type) {
  return type == 'C' || type == 'D' || type == 'L' || type == 'M' || type == 'N' || type == 'F';
}

constexpr Version kVersions[] = {
    {0x02, Layout::kDbase2, MemoKind::kNone, "a dBASE II table"},
    {0x03, Layout::kDbase3, MemoKind::kNone, "a dBASE III table"},
    {0x04, Layout::kDbase3, MemoKind::kNone, "a dBASE IV or 5 table"},
    {0x05, Layout::kDbase3, MemoKind::kNone, "a dBASE 5 table"},
    {0x30, Layout::kVisual, MemoKind::kFox, "a Visual FoxPro table"},
    {0x31, Layout::kVisual, MemoKind::kFox, "a Visual FoxPro table"},
    {0x32, Layout::kVisual, MemoKind::kFox, "a Visual FoxPro table"},
    {0x43, Layout::kDbase3, MemoKind::kNone, "a dBASE IV SQL table"},
    {0x63, Layout::kDbase3, MemoKind::kDbase4, "a dBASE IV SQL system table"},
    {0x7B, Layout::kDbase3, MemoKind::kDbase4, "a dBASE IV table with memo fields"},
    {0x83, Layout::kDbase3, MemoKind::kDbase3, "a dBASE III table with memo fields"},
    {0x8B, Layout::kDbase3, MemoKind::kDbase4, "a dBASE IV table with memo fields"},
    {0x8C, Layout::kRefused, MemoKind::kNone, "a dBASE 7 table with memo fields"},
    {0xCB, Layout::kDbase3, MemoKind::kDbase4, "a dBASE IV SQL table with memo fields"},
    {0xE5, Layout::kRefused, MemoKind::kNone, "a table with an SMT memo file"},
    {0xEB, Layout::kDbase3, MemoKind::kDbase4, "a dBASE IV SQL system table with memo fields"},
    {0xF5, Layout::kDbase3, MemoKind::kFox, "a FoxPro 2 table with memo fields"},
    {0xFB, Layout::kDbase3, MemoKind::kFox, "a FoxBASE table with memo fields"},
};

std::string Hex(std::uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// The second line of a refusal: the table, its version byte, what it is.
std::string VersionLine(std::string_view name, std::uint8_t byte, std::string_view what) {
  return RTrim(name) + " has version byte " + Hex(byte) + ": " + std::string(what) +
         ", which the kit does not read.";
}

// The dBASE 7 layout: a 68-byte fixed part and 48-byte descriptors, ended by
// 0x0D at a descriptor's start within the header.
bool Dbase7Layout(const std::uint8_t* b, std::size_t got) {
  if (got < kFixedSize) return false;
  const std::size_t header_length = Get16(b + kHeaderLength);
  for (std::size_t at = 68; at < header_length && at < got; at += 48) {
    if (b[at] == kTerminator) return true;
  }
  return false;
}

// The name bytes of a descriptor: up to the first NUL of the 11 bytes; a
// name without a NUL keeps its first 10 characters.
std::string DescName(const std::uint8_t* p) {
  std::size_t n = 0;
  while (n < kDescNameSize && p[n] != 0) ++n;
  if (n > kMaxFieldName) n = kMaxFieldName;
  return std::string(reinterpret_cast<const char*>(p), n);
}

HeaderInfo Refuse(int error, std::string detail) {
  HeaderInfo info;
  info.error = error;
  info.detail = std::move(detail);
  return info;
}

std::string NotDbase(std::string_view name) { return RTrim(name) + " is not a dBASE file"; }
std::string NotOldDbase(std::string_view name) {
  return std::string(name) + " is not a dBASE database.";
}

// Adds one descriptor's field, checking its type and that it fits the record.
// Returns 0 or the refusal's error (with `info.detail` set).
int AddField(HeaderInfo& info, std::string field_name, std::uint8_t type, std::uint8_t length,
             std::uint8_t decimals, std::uint32_t* offset, std::string_view name) {
  if (!ValidType(type)) {
    info.detail = "Field: " + field_name + " (" + std::string(1, static_cast<char>(type)) +
                  ") in " + std::string(name) + " is not a valid field type.";
    return 211;
  }
  FieldDesc f;
  f.Name = std::move(field_name);
  f.Type = static_cast<char>(type);
  if (type == 'F') {
    f.Type = 'N';
    f.FileType = 'F';
  }
  f.Length = length;
  f.Decimals = decimals;
  f.Offset = static_cast<std::uint16_t>(*offset);
  *offset += length;
  info.fields.push_back(std::move(f));
  return 0;
}

// A descriptor list without its terminator is still whole when it fills the
// header up to its last byte: some writers end it there with another byte
// (0x0A), or with none. `slot` is where the terminator would start.
bool EndsAtHeaderLength(std::size_t slot, std::size_t header_length) {
  return slot + 1 >= header_length;
}

// How many 32-byte descriptors stand before the terminator (or the end of
// what was read, or of the header).
std::size_t CountDescriptors(const std::uint8_t* b, std::size_t got) {
  const std::size_t end = std::min<std::size_t>(got, Get16(b + kHeaderLength));
  std::size_t n = 0;
  for (std::size_t at = kFixedSize; at + kDescSize <= end && b[at] != kTerminator; at += kDescSize) {
    ++n;
  }
  return n;
}

std::string TooManyFields(std::string_view name, std::size_t count) {
  return NotDbase(name) + "\n" + RTrim(name) + " has " + std::to_string(count) +
         " fields; the kit reads tables of up to " + std::to_string(kMaxFields) + " fields.";
}

HeaderInfo ParseVisual(const std::uint8_t* b, std::size_t got, std::string_view name);

// The fixed part of the dBASE III layout, which the Visual FoxPro layout
// shares: the field count within the limit, the header's and a record's
// length, the record count. A refused header comes back with its error set.
HeaderInfo ParseFixedPart(const std::uint8_t* b, std::size_t got, std::string_view name) {
  if (got < kFixedSize) return Refuse(210, NotDbase(name));
  const std::size_t descriptors = CountDescriptors(b, got);
  if (descriptors > kMaxFields) return Refuse(210, TooManyFields(name, descriptors));
  HeaderInfo info;
  const std::uint32_t count = Get32(b + kRecordCount);
  info.header_length = Get16(b + kHeaderLength);
  if (got < info.header_length) return Refuse(210, NotDbase(name));
  info.record_length = Get16(b + kRecordLength);
  if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return Refuse(210, NotDbase(name));
  }
  info.record_count = static_cast<std::int32_t>(count);
  return info;
}

HeaderInfo ParseNew(const std::uint8_t* b, std::size_t got, std::string_view name) {
  HeaderInfo info = ParseFixedPart(b, got, name);
  if (info.error != 0) return info;
  const Version v = VersionOf(b[kVersion]);
  info.memo = v.memo;
  info.has_memo = v.memo != MemoKind::kNone;
  std::uint32_t offset = 1;
  std::size_t at = kFixedSize;
  bool terminated = false;
  while (at < info.header_length) {
    if (b[at] == kTerminator) {
      terminated = true;
      break;
    }
    if (at + kDescSize > info.header_length) break;
    const std::uint8_t* d = b + at;
    if (const int e = AddField(info, DescName(d + kDescName), d[kDescType], d[kDescLength],
                               d[kDescDecimals], &offset, name)) {
      return Refuse(e, info.detail);
    }
    at += kDescSize;
  }
  // Descriptors without their terminator, or fields that do not fit the
  // record, would have the engine read past its buffers.
  if (!terminated && !EndsAtHeaderLength(at, info.header_length)) return Refuse(210, NotDbase(name));
  if (info.record_length == 0 || offset > info.record_length) {
    return Refuse(210, NotDbase(name));
  }
  return info;
}

// Visual FoxPro: the dBASE III walk, each field at its descriptor's offset;
// the fields of the view the engine shows are made by visual_view.cc.
HeaderInfo ParseVisual(const std::uint8_t* b, std::size_t got, std::string_view name) {
  HeaderInfo info = ParseFixedPart(b, got, name);
  if (info.error != 0) return info;
  info.visual = true;
  info.memo = MemoKind::kFox;
  info.has_memo = true;
  bool terminated = false;
  for (std::size_t at = kFixedSize; at < info.header_length; at += kDescSize) {
    if (b[at] == kTerminator) {
      terminated = true;
      break;
    }
    if (at + kDescSize > info.header_length) break;
    const std::uint8_t* d = b + at;
    FieldDesc f;
    f.Name = DescName(d + kDescName);
    f.Type = static_cast<char>(d[kDescType]);
    f.Length = d[kDescLength];
    f.Decimals = d[kDescDecimals];
    f.Flags = d[kDescFlags];
    const std::uint32_t offset = Get32(d + kDescDisplacement);
    // A field must lie inside the record, after the deletion flag.
    if (offset < 1 || std::uint64_t{offset} + f.Length > info.record_length) return Refuse(210, NotDbase(name));
    f.Offset = static_cast<std::uint16_t>(offset);
    info.stored.push_back(std::move(f));
  }
  if (!terminated || info.record_length == 0) return Refuse(210, NotDbase(name));
  return info;
}

HeaderInfo ParseOld(const std::uint8_t* b, std::size_t got, std::string_view name) {
  if (got < kOldHeaderLength) return Refuse(210, NotOldDbase(name));
  HeaderInfo info;
  info.old_layout = true;
  info.record_count = Get16(b + kOldRecordCount);
  info.header_length = kOldHeaderLength;
  info.record_length = Get16(b + kOldRecordLength);
  std::uint32_t offset = 1;
  std::size_t at = kOldFixedSize;
  bool terminated = false;
  while (at < kOldHeaderLength) {
    if (b[at] == kTerminator) {
      terminated = true;
      break;
    }
    if (at + kOldDescSize > kOldHeaderLength) break;
    const std::uint8_t* d = b + at;
    if (const int e = AddField(info, DescName(d), d[kOldDescType], d[kOldDescLength],
                               d[kOldDescDecimals], &offset, name)) {
      return Refuse(e, info.detail);
    }
    at += kOldDescSize;
  }
  if (!terminated && !EndsAtHeaderLength(at, kOldHeaderLength)) {
    return Refuse(210, NotOldDbase(name));
  }
  if (info.record_length == 0 || offset > info.record_length) {
    return Refuse(210, NotOldDbase(name));
  }
  return info;
}

// Writers pad a number with blanks or NUL bytes on either side (right-
// aligned, left-aligned, or digits followed by zero bytes); the padding is
// not part of the number.
bool IsPad(std::uint8_t c) { return c == ' ' || c == 0; }

// The number's text: the field without the padding on either side.
std::string_view NumberText(const std::uint8_t* p, std::size_t len) {
  std::size_t i = 0;
  while (i < len && IsPad(p[i])) ++i;
  while (len > i && IsPad(p[len - 1])) --len;
  return {reinterpret_cast<const char*>(p + i), len - i};
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

std::int32_t ParseLongGeneral(const std::uint8_t* p, std::size_t len) {
  const std::string_view s = NumberText(p, len);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return 0;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(v);
}

double ParseRealGeneral(const std::uint8_t* p, std::size_t len) {
  const std::string_view s = NumberText(p, len);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t start = i;
  std::uint64_t mant = 0;
  int digits = 0;      // significant digits gathered into mant
  int fraction = 0;    // digits after the point
  bool any = false;
  bool simple = true;  // fits the exact fast path
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    any = true;
    if (mant != 0 || s[i] != '0') ++digits;
    mant = mant * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (digits > 15) simple = false;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      any = true;
      if (mant != 0 || s[i] != '0') ++digits;
      mant = mant * 10 + static_cast<std::uint64_t>(s[i] - '0');
      ++fraction;
      if (digits > 15 || fraction > 22) simple = false;
    }
  }
  if (!any) return 0.0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    simple = false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exp_start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == exp_start) return 0.0;
  }
  if (i != s.size()) return 0.0;
  double v = 0.0;
  if (simple) {
    // Both operands are exact, so the quotient is correctly rounded.
    v = static_cast<double>(mant) / kPow10[fraction];
  } else {
    // The text is checked above to be digits, a point and an exponent,
    // which strtod reads as written (the programs never leave the "C"
    // locale), correctly rounded. A result beyond a double or too small to
    // be anything but zero is refused; a subnormal one is kept. (strtod
    // rather than from_chars: from_chars of a double makes the programs
    // load the maths library at every start.)
    const std::string text(s.substr(start));
    char* end = nullptr;
    errno = 0;
    v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return 0.0;
    if (errno == ERANGE && (std::isinf(v) || v == 0.0)) return 0.0;
  }
  if (!(std::fabs(v) <= Real48Max())) return 0.0;
  return negative ? -v : v;
}

}  // namespace

Version VersionOf(std::uint8_t byte) {
  for (const Version& v : kVersions) {
    if (v.byte == byte) return v;
  }
  return {byte, Layout::kRefused, MemoKind::kNone, "no kind of table the kit knows"};
}

std::size_t ClaimedHeaderLength(const std::uint8_t* bytes, std::size_t got) {
  if (got < kFixedSize) return 0;
  const Layout l = VersionOf(bytes[kVersion]).layout;
  if (l != Layout::kDbase3 && l != Layout::kVisual) return 0;
  return Get16(bytes + kHeaderLength);
}

HeaderInfo ParseHeader(const std::uint8_t* bytes, std::size_t got, std::string_view name) {
  if (got == 0) return Refuse(210, NotDbase(name));
  const std::uint8_t byte = bytes[kVersion];
  const Version v = VersionOf(byte);
  switch (v.layout) {
    case Layout::kDbase2:
      return ParseOld(bytes, got, name);
    case Layout::kVisual:
      return ParseVisual(bytes, got, name);
    case Layout::kDbase3: {
      HeaderInfo info = ParseNew(bytes, got, name);
      // 0x04 is also the byte of dBASE 7, whose layout is its own.
      if (info.error != 0 && byte == 0x04 && Dbase7Layout(bytes, got)) {
        return Refuse(210, NotDbase(name) + "\n" + VersionLine(name, byte, "a dBASE 7 table"));
      }
      return info;
    }
    case Layout::kRefused:
      break;
  }
  return Refuse(210, NotDbase(name) + "\n" + VersionLine(name, byte, v.what));
}

std::vector<std::uint8_t> BuildHeader(const std::vector<FieldDesc>& fields, bool has_memo,
                                      std::uint16_t record_length) {
  const std::size_t header_length = kDescSize * (fields.size() + 1) + 1;
  std::vector<std::uint8_t> h(header_length + 1, 0);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::uint8_t* d = h.data() + kDescSize * (i + 1);
    const std::string& n = fields[i].Name;
    std::memcpy(d + kDescName, n.data(), n.size() < kMaxFieldName ? n.size() : kMaxFieldName);
    d[kDescType] = static_cast<std::uint8_t>(fields[i].FileType != 0 ? fields[i].FileType : fields[i].Type);
    d[kDescLength] = fields[i].Length;
    d[kDescDecimals] = fields[i].Decimals;
  }
  h[kVersion] = has_memo ? kVersionMemo : kVersionPlain;
  Put16(h.data() + kHeaderLength, static_cast<std::uint16_t>(header_length));
  Put16(h.data() + kRecordLength, record_length);
  h[header_length - 1] = kTerminator;
  return h;
}

void StampHeader(std::uint8_t* copy, bool old_layout, std::int32_t record_count) {
  const platform::DateTime now = platform::Now();
  const auto year = static_cast<std::uint8_t>((now.year - 1900) & 0xFF);
  const auto month = static_cast<std::uint8_t>(now.month);
  const auto day = static_cast<std::uint8_t>(now.day);
  const auto count = static_cast<std::uint32_t>(record_count);
  if (old_layout) {
    copy[kOldYear] = year;
    copy[kOldMonth] = month;
    copy[kOldDay] = day;
    Put16(copy + kOldRecordCount, static_cast<std::uint16_t>(count & 0xFFFF));
  } else {
    copy[kYear] = year;
    copy[kMonth] = month;
    copy[kDay] = day;
    Put32(copy + kRecordCount, count);
  }
}

// The usual numeric field, a sign and at most a few digits, is read by a
// short loop; anything else (more digits, an exponent, a character that is
// no digit) goes to the general readers, which give the same value for the
// usual fields too.

std::int32_t ParseLong(const std::uint8_t* p, std::size_t len) {
  std::size_t i = 0;
  while (i < len && IsPad(p[i])) ++i;
  while (len > i && IsPad(p[len - 1])) --len;
  bool negative = false;
  if (i < len && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
  const std::size_t start = i;
  std::int64_t v = 0;
  for (; i < len; ++i) {
    const unsigned d = static_cast<unsigned>(p[i]) - '0';
    if (d > 9) break;
    // 18 digits cannot overflow v; longer texts go to the general reader.
    if (i - start == 18) return ParseLongGeneral(p, len);
    v = v * 10 + d;
  }
  // A value beyond the range or another character is the general reader's
  // to judge.
  if (i != len || i == start || v > std::int64_t{std::numeric_limits<std::int32_t>::max()}) {
    return ParseLongGeneral(p, len);
  }
  return static_cast<std::int32_t>(negative ? -v : v);
}

double ParseReal(const std::uint8_t* p, std::size_t len) {
  std::size_t i = 0;
  while (i < len && IsPad(p[i])) ++i;
  while (len > i && IsPad(p[len - 1])) --len;
  bool negative = false;
  if (i < len && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
  std::uint64_t mant = 0;
  std::size_t digits = 0;
  for (; i < len; ++i, ++digits) {
    const unsigned d = static_cast<unsigned>(p[i]) - '0';
    if (d > 9) break;
    mant = mant * 10 + d;
  }
  std::size_t fraction = 0;
  if (i < len && p[i] == '.') {
    for (++i; i < len; ++i, ++fraction) {
      const unsigned d = static_cast<unsigned>(p[i]) - '0';
      if (d > 9) break;
      mant = mant * 10 + d;
    }
  }
  // At most 15 digits: mant and the power of ten are exact, so the
  // quotient is correctly rounded, as the general reader computes it.
  if (i != len || digits + fraction == 0 || digits + fraction > 15) return ParseRealGeneral(p, len);
  const double v = static_cast<double>(mant) / kPow10[fraction];
  return negative ? -v : v;
}

bool NumberValue(const std::uint8_t* p, std::size_t len, double* value) {
  std::string_view s = NumberText(p, len);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The syntax ParseReal takes: digits, point, digits, an exponent.
  std::size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exp_start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == exp_start) return false;
  }
  if (i != s.size()) return false;
  // strtod reads the checked text as written (see ParseRealGeneral).
  const std::string text(s);
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  // Out of a double's range (beyond it, or too small to be anything but
  // zero): the largest there is stands for it.
  if (errno == ERANGE && (std::isinf(v) || v == 0.0)) v = std::numeric_limits<double>::max();
  *value = negative ? -v : v;
  return true;
}

std::string NumberTextOf(const std::uint8_t* p, std::size_t len) { return std::string(NumberText(p, len)); }

void FormatReal(double v, std::uint8_t decimals, std::uint8_t* p, std::size_t len) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%*.*f", static_cast<int>(len),
                              static_cast<int>(decimals), v);
  const std::size_t have = n < 0 ? 0 : (static_cast<std::size_t>(n) < sizeof buf
                                            ? static_cast<std::size_t>(n)
                                            : sizeof buf - 1);
  for (std::size_t i = 0; i < len; ++i) p[i] = i < have ? static_cast<std::uint8_t>(buf[i]) : ' ';
}

void FormatLong(std::int32_t v, std::uint8_t* p, std::size_t len) {
  char buf[300];
  const int n = std::snprintf(buf, sizeof buf, "%*d", static_cast<int>(len), v);
  const std::size_t have = n < 0 ? 0 : static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < len; ++i) p[i] = i < have ? static_cast<std::uint8_t>(buf[i]) : ' ';
}

std::string LoadDate(const std::uint8_t* p, std::size_t len, bool century) {
  char d[8];
  std::memset(d, ' ', sizeof d);
  std::memcpy(d, p, len < 8 ? len : 8);
  if (century) return {d[4], d[5], '/', d[6], d[7], '/', d[0], d[1], d[2], d[3]};
  return {d[4], d[5], '/', d[6], d[7], '/', d[2], d[3]};
}

void StoreDate(std::string_view text, bool century, std::string_view digits, std::uint8_t* p,
               std::size_t len) {
  char out[8];
  std::memset(out, ' ', sizeof out);
  const bool blank = text.empty() || text == "        " || text == "  /  /  " ||
                     text == "          " || text == "  /  /    ";
  if (!blank) {
    // A text of neither form is taken blank-padded to ten characters, so
    // that whatever it holds lands in the same places.
    char t[10];
    std::memset(t, ' ', sizeof t);
    std::memcpy(t, text.data(), text.size() < 10 ? text.size() : 10);
    if (century && text.size() == 10) {
      const char r[8] = {t[6], t[7], t[8], t[9], t[0], t[1], t[3], t[4]};
      std::memcpy(out, r, 8);
    } else {
      const char c0 = digits.size() > 0 ? digits[0] : ' ';
      const char c1 = digits.size() > 1 ? digits[1] : ' ';
      const char r[8] = {c0, c1, t[6], t[7], t[0], t[1], t[3], t[4]};
      std::memcpy(out, r, 8);
    }
  }
  for (std::size_t i = 0; i < len; ++i) p[i] = i < 8 ? static_cast<std::uint8_t>(out[i]) : ' ';
}

}  // namespace toolkit::table::dbf
