// Record reading, conversion to and from the user record, movement, the raw
// entries for the index engine and the field operations.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/table/dbf_format.h"
#include "toolkit/table/engine_internal.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"
#include "toolkit/table/visual_view.h"

namespace toolkit::table {

using internal::Fail;
using internal::FailKeepOk;
using internal::Indexed;
using internal::Settle;

namespace {

// Size of one read-ahead block.
constexpr std::size_t kReadAheadBytes = 256 * 1024;

constexpr std::string_view kMemoText = "---MEMO---";

// A scan's step loads from the read-ahead (ScanStep, with GCC's labels as
// values), and so may take records loaded in the background.
#if defined(__GNUC__)
constexpr bool kScanSteps = true;
#else
constexpr bool kScanSteps = false;
#endif

// The work of loading the records of the block of `size` bytes at
// `offset` into c.staged_next, each part of the background read of that
// block its own; none when the block's records are not to be loaded there
// (below).
platform::BackgroundRead::Then LoadsOfBlock(TableFile& t, std::int64_t offset, std::size_t size, bool stepped);

// Fills the read-ahead from `offset` on. Returns 0 or the DOS error.
int FillReadAhead(TableFile& t, std::int64_t offset) {
  ReadAhead& c = t.Cache;
  // Only a scan's step leaves its record lent here: this block was scanned.
  const bool stepped = c.lent_to != nullptr;
  internal::ReturnLoan(c);
  c.DropImages();
  // A block that follows the last one goes on with a scan: twice as large.
  const bool continues = c.window > 0 && c.length > 0 &&
                         offset == c.offset + static_cast<std::int64_t>(c.length);
  c.length = 0;
  if (c.bytes.size() < kReadAheadBytes) {
    try {
      c.bytes.resize(std::max<std::size_t>(kReadAheadBytes, t.RecordLength));
    } catch (const std::bad_alloc&) {
      std::vector<std::uint8_t>().swap(c.bytes);
      return 0;  // read records one by one instead
    }
  }
  // The window holds whole records only: a block that ended inside a
  // record would make the next read start afresh at the smallest window.
  const std::size_t record = std::max<std::size_t>(t.RecordLength, 1);
  const std::size_t cap = c.bytes.size() / record * record;
  const std::size_t first = std::min(record * 32, cap);
  c.window = continues ? std::min(c.window * 2, cap) : first;
  // Never beyond the records the header counts.
  const std::int64_t end = std::int64_t{t.HeaderLength} +
                           std::int64_t{t.RecordCount} * std::int64_t{t.RecordLength};
  std::size_t want = c.window;
  if (end - offset < static_cast<std::int64_t>(want)) want = static_cast<std::size_t>(end - offset);
  // The block read in the background is this one, or of no use.
  int err = 0;
  std::size_t got = 0;
  if (continues && c.next.Pending() && c.next.offset() == offset && c.next.size() == want &&
      c.next.Take(c.bytes)) {
    got = want;
    internal::StagedLoads* loads = c.staged_next.get();
    if (loads != nullptr && std::any_of(loads->made.begin(), loads->made.end(), [](auto m) { return m.count > 0; }) &&
        offset == std::int64_t{t.HeaderLength} + std::int64_t{loads->first - 1} * std::int64_t{t.RecordLength}) {
      c.staged.swap(c.staged_next);
      // (The first step looks for the first part with images.)
      c.staged_part = 0;
      c.staged_first = c.staged_end = 0;
    }
  } else {
    c.next.Drop();
    err = t.File.Seek(offset);
    if (err == 0) err = t.File.Read(c.bytes.data(), want, &got);
  }
  // A scan's step may load these records straight from here (ScanStep).
  c.scan = t.Visual == nullptr && t.RawRecord.size() == t.RecordLength && t.LoadPlanBytes == t.RecordLength &&
           !t.LoadPlan.empty();
  if (err == 0) {
    c.offset = offset;
    c.length = got;
    // A scan at full-sized blocks: the next block is read while this one
    // is used.
    const std::int64_t after = offset + static_cast<std::int64_t>(got);
    if (c.window == cap && got == want && after < end) {
      // (Into a buffer as large as this one, so that the two take turns.)
      const auto size = static_cast<std::size_t>(std::min<std::int64_t>(end - after, cap));
      c.next.Start(t.File.fd(), after, size, c.bytes.size(), LoadsOfBlock(t, after, size, stepped), t.RecordLength);
    }
  }
  return err;
}

// ReadRecord, halting or not.
void ReadRecordAs(TableFile& t, std::int32_t n, bool halt) {
  auto fail = [halt](int number, const std::string& detail) {
    if (halt) {
      Fail(number, detail);
    } else {
      toolkit::shared.ErrorNumber = static_cast<std::int16_t>(number);
      toolkit::SetErrorText(detail);
      engine.DbOk = false;
    }
  };
  if (n < 1 || n > t.RecordCount) {
    fail(212, "Invalid record number = " + std::to_string(n) + " (" + t.Name + ")");
    return;
  }
  t.Eof = t.Bof = false;
  const std::int64_t offset =
      std::int64_t{t.HeaderLength} + std::int64_t{n - 1} * std::int64_t{t.RecordLength};
  toolkit::shared.ErrorText.clear();
  ReadAhead& c = t.Cache;
  const bool in_sequence = n == c.last_read + 1;
  int err = 0;
  bool served = false;
  if (in_sequence) {
    const bool inside = offset >= c.offset &&
                        offset + t.RecordLength <= c.offset + static_cast<std::int64_t>(c.length);
    // A block that cannot be read leaves the record to the direct read
    // below, which reports the failure and sets the position.
    if (!inside && FillReadAhead(t, offset) != 0) c.length = 0;
    if (offset >= c.offset &&
        offset + t.RecordLength <= c.offset + static_cast<std::int64_t>(c.length)) {
      std::memcpy(t.RawRecord.data(), c.bytes.data() + (offset - c.offset), t.RecordLength);
      served = true;
    }
  } else {
    c.length = 0;
  }
  if (!served) {
    err = t.File.Seek(offset);
    if (err != 0) {
      t.Eof = true;
    } else {
      std::size_t got = 0;
      err = t.File.Read(t.RawRecord.data(), t.RecordLength, &got);
      if (err == 0 && got < t.RecordLength) err = 213;
      t.CurrentRecord = n;
    }
  } else {
    t.CurrentRecord = n;
  }
  if (err == 0 && t.Visual != nullptr) {
    // The stored record becomes its text view (visual_view.h).
    std::memcpy(t.StoredRecord.data(), t.RawRecord.data(), t.RecordLength);
    internal::RenderView(*t.Visual, t.StoredRecord.data(), t.StoredRecord.size(), t.RawRecord.data());
  }
  c.last_read = err == 0 ? n : -1;
  toolkit::shared.ErrorNumber = static_cast<std::int16_t>(err);
  if (err != 0) {
    fail(err, "(" + t.Name + ")");
    return;
  }
  engine.DbOk = true;
}

// Where record n, the one after the record read last, lies in the
// read-ahead, as stored; nullptr when it is not there. (The read-ahead
// starts at the first record or later: a number below 1 would be before
// it.)
[[gnu::always_inline]] inline const std::uint8_t* NextInReadAhead(const TableFile& t, std::int32_t n) {
  const ReadAhead& c = t.Cache;
  if (n != c.last_read + 1 || n > t.RecordCount) return nullptr;
  const std::int64_t at =
      std::int64_t{t.HeaderLength} + std::int64_t{n - 1} * std::int64_t{t.RecordLength} - c.offset;
  if (at < 0 || static_cast<std::uint64_t>(at) + t.RecordLength > c.length) return nullptr;
  return c.bytes.data() + at;
}

// Record n taken from `raw` in the read-ahead: what ReadRecordAs does then.
[[gnu::always_inline]] inline void TakeFromReadAhead(TableFile& t, std::int32_t n, const std::uint8_t* raw) {
  std::memcpy(t.RawRecord.data(), raw, t.RecordLength);
  t.Eof = t.Bof = false;
  t.CurrentRecord = n;
  t.Cache.last_read = n;
  toolkit::shared.ErrorText.clear();
  toolkit::shared.ErrorNumber = 0;
  engine.DbOk = true;
}

// Record n, the one after the record read last, when the read-ahead holds
// it: what ReadRecordAs does then, without its other cases. False leaves
// the read to ReadRecordAs.
inline bool NextFromReadAhead(TableFile& t, std::int32_t n) {
  if (t.Visual != nullptr) return false;
  const std::uint8_t* raw = NextInReadAhead(t, n);
  if (raw == nullptr) return false;
  TakeFromReadAhead(t, n, raw);
  return true;
}

bool ReadAndLoadAs(WorkArea& a, std::int32_t n, bool halt) {
  ReadRecordAs(a.Table, n, halt);
  if (toolkit::shared.ErrorNumber != 0) return false;
  internal::LoadInto(a);
  return true;
}

}  // namespace

namespace internal {

bool ReadAndLoad(WorkArea& a, std::int32_t n) { return ReadAndLoadAs(a, n, true); }

void BlankUserRecord(WorkArea& a) {
  std::uint8_t* p = a.UserRecordAddress;
  if (p == nullptr) return;
  p[0] = 0;
  std::size_t at = 1;
  const bool century = toolkit::shared.CenturyOn;
  for (const FieldDesc& f : a.Table.Fields) {
    std::uint8_t* slot = p + at;
    switch (f.Type) {
      case 'C':
        slot[0] = f.Length;
        std::memset(slot + 1, ' ', f.Length);
        break;
      case 'D':
        PutText(slot, std::size_t{f.Length} + 2, century ? "  /  /    " : "  /  /  ");
        break;
      case 'L':
        PutBool(slot, false);
        break;
      case 'M':
        PutText(slot, f.Length, kMemoText);
        break;
      default:
        std::memset(slot, 0, internal::UserSlotSize(f));
        break;
    }
    at += internal::UserSlotSize(f);
  }
}

void ToEndPosition(WorkArea& a) {
  BlankUserRecord(a);
  // At the largest count the end position cannot be one past the last
  // record: it stays on the number, and Eof tells it apart.
  a.Table.CurrentRecord = a.Table.RecordCount < kMaxRecordCount ? a.Table.RecordCount + 1 : kMaxRecordCount;
  a.Table.Eof = true;
}

}  // namespace internal

void ReadRecord(TableFile& t, std::int32_t n) { ReadRecordAs(t, n, true); }

namespace {

// The copy of a text field: whole words, the last one taken where the
// field ends, so that no byte outside [dst, dst + n) is written. (The
// compiler turns a memcpy of a length below 256 into a string move, slow to
// start for the few bytes of a field.)
inline void CopyField(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 < n; i += 16) std::memcpy(dst + i, src + i, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// A stored date into its slot, byte for byte what PutText gives for
// LoadDate's text, without the string between them.
[[gnu::always_inline]] inline void LoadDateSlot(std::uint8_t* slot, const std::uint8_t* src, std::size_t len,
                                                bool century) {
  const std::size_t capacity = len + 2 < 255 ? len + 2 : 255;
  if (capacity < 10) {
    PutText(slot, capacity, dbf::LoadDate(src, len, century));
    return;
  }
  // 8 bytes or more: the first 8 are the date.
  const std::uint8_t* d = src;
  slot[0] = century ? 10 : 8;
  slot[1] = d[4];
  slot[2] = d[5];
  slot[3] = '/';
  slot[4] = d[6];
  slot[5] = d[7];
  slot[6] = '/';
  if (century) {
    std::memcpy(slot + 7, d, 4);
  } else {
    slot[7] = d[2];
    slot[8] = d[3];
    slot[9] = 0;
    slot[10] = 0;
  }
  if (capacity > 10) std::memset(slot + 11, 0, capacity - 10);
}

// A text field of 16 to 48 bytes into its slot: its first kHead bytes (16
// or 32, at most the field's length) and its last 16.
template <std::size_t kHead>
[[gnu::always_inline]] inline void LoadTextSlot(const LoadStep& s, const std::uint8_t* raw, std::uint8_t* user) {
  std::uint8_t* dst = user + s.Slot;
  const std::uint8_t* src = raw + s.Source;
  const std::size_t n = s.Length;
  dst[0] = s.Length;
  std::memcpy(dst + 1, src, kHead);
  std::memcpy(dst + 1 + n - 16, src + n - 16, 16);
}

// A date field of 8 bytes: LoadDateSlot's bytes for it, put together in a
// word (little-endian machines).
[[gnu::always_inline]] inline void LoadDate8Slot(std::uint8_t* slot, const std::uint8_t* d, bool century) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t x = 0;
    std::memcpy(&x, d, 8);
    // MM/DD/ then the year's first two digits (century) or its last two.
    const std::uint64_t year = century ? (x & 0xFFFF) : ((x >> 16) & 0xFFFF);
    const std::uint64_t head = ((x >> 32) & 0xFFFF) | (std::uint64_t{'/'} << 16) | (((x >> 48) & 0xFFFF) << 24) |
                               (std::uint64_t{'/'} << 40) | (year << 48);
    // Then the year's last two digits, or two zeros.
    const auto tail = static_cast<std::uint16_t>(century ? x >> 16 : 0);
    slot[0] = century ? 10 : 8;
    std::memcpy(slot + 1, &head, 8);
    std::memcpy(slot + 9, &tail, 2);
  } else {
    LoadDateSlot(slot, d, 8, century);
  }
}

// The usual number field, blanks, a sign, at most 15 digits with or without
// a point, blanks, read in one pass from the field's start to its end. The
// other texts (more digits, an exponent, a character that is no digit or a
// pad inside the number) go to dbf::ParseLong / dbf::ParseReal, which read
// the usual fields to the same value.
struct Digits {
  std::uint64_t mant = 0;
  unsigned count = 0;     // digits before and after the point
  unsigned fraction = 0;  // digits after the point
  bool negative = false;
};

inline bool IsNumberPad(std::uint8_t c) { return c == ' ' || c == 0; }

[[gnu::always_inline]] inline bool ReadDigits(const std::uint8_t* p, std::size_t len, bool point, Digits& d) {
  std::size_t i = 0;
  while (i < len && IsNumberPad(p[i])) ++i;
  if (i < len && (p[i] == '+' || p[i] == '-')) d.negative = p[i++] == '-';
  for (; i < len; ++i) {
    const unsigned v = static_cast<unsigned>(p[i]) - '0';
    if (v > 9) break;
    d.mant = d.mant * 10 + v;
    ++d.count;
  }
  if (point && i < len && p[i] == '.') {
    for (++i; i < len; ++i) {
      const unsigned v = static_cast<unsigned>(p[i]) - '0';
      if (v > 9) break;
      d.mant = d.mant * 10 + v;
      ++d.count;
      ++d.fraction;
    }
  }
  if (d.count == 0 || d.count > 15) return false;
  for (; i < len; ++i) {
    if (!IsNumberPad(p[i])) return false;
  }
  return true;
}

constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5,  1e6,  1e7,
                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A number field into its slot: the 6-byte real of dbf::ParseReal's value
// (0 when the value is beyond the real's range) or the long of
// dbf::ParseLong's.
[[gnu::always_inline]] inline void LoadNumberSlot(std::uint8_t* slot, const std::uint8_t* src, std::size_t len,
                           bool real) {
  Digits d;
  if (real) {
    if (!ReadDigits(src, len, true, d)) {
      if (!PutReal(slot, dbf::ParseReal(src, len))) PutReal(slot, 0.0);
      return;
    }
    if (d.mant == 0) {  // zero of either sign is all zero bytes
      std::memset(slot, 0, kReal48Size);
      return;
    }
    // At most 15 digits: mant and the power of ten are exact, the quotient
    // is correctly rounded, and it is well inside the real's range.
    const double v = static_cast<double>(d.mant) / kTens[d.fraction];
    EncodeReal48(d.negative ? -v : v, slot);
    return;
  }
  if (!ReadDigits(src, len, false, d) ||
      d.mant > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) {
    PutLong(slot, dbf::ParseLong(src, len));
    return;
  }
  const auto v = static_cast<std::int32_t>(d.mant);
  PutLong(slot, d.negative ? -v : v);
}


// One field into its slot; returns the slot's size (internal::UserSlotSize).
// Kept inside the record loop (the compiler would otherwise call it once a
// field).
[[gnu::always_inline]] inline std::size_t LoadFieldSlot(const FieldDesc& f, const std::uint8_t* src,
                                                 std::uint8_t* slot, bool century) {
  const std::size_t len = f.Length;
  switch (f.Type) {
    case 'C':
      slot[0] = f.Length;
      CopyField(slot + 1, src, len);
      return len + 1;
    case 'D':
      LoadDateSlot(slot, src, len, century);
      return len + 3;
    case 'L': {
      // A field of length 0 has no byte to read (it may end the record).
      const std::uint8_t c = len > 0 ? src[0] : 0;
      PutBool(slot, c == 'T' || c == 't' || c == 'Y' || c == 'y');
      return 1;
    }
    case 'M':
      PutText(slot, len, kMemoText);
      return len + 1;
    case 'N':
      if (f.Decimals > 0) {
        LoadNumberSlot(slot, src, len, true);
        return kReal48Size;
      }
      LoadNumberSlot(slot, src, len, false);
      return kLongSize;
    default:
      if (f.Decimals > 0) {
        if (!PutReal(slot, dbf::ParseReal(src, len))) PutReal(slot, 0.0);
      } else {
        PutLong(slot, dbf::ParseLong(src, len));
      }
      return internal::UserSlotSize(f);
  }
}

}  // namespace

// ---- The load plan ----------------------------------------------------
//
// A table's fields become a list of steps when it is opened, so that a
// record load does not work out each field's kind and slot again. A number
// field of 1 to 16 bytes that ends 16 bytes or more into the record is read
// together with the bytes before it, 16 at a time: every byte is classed at
// once, and a right-aligned number as the table's writer puts it is judged
// by one check of the whole field, its digits gathered eight at a time.
// Every other text goes to the one-pass reader above, which sends what it
// does not read itself on to dbf::ParseLong / dbf::ParseReal.

namespace {

// Sixteen zeros, then sixteen 0xFF: the 16 bytes from kHighLanes + k mark
// the last k lanes of a window.
alignas(16) constexpr std::uint8_t kHighLanes[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

enum LoadKind : std::uint8_t {
  kLoadText,         // any length: CopyField
  kLoadText32,       // 16 to 32 bytes: the first 16 and the last 16
  kLoadText48,       // 33 to 48 bytes: the first 32 and the last 16
  kLoadDate,
  kLoadDate8,        // the usual 8 bytes
  kLoadLogical,      // 1 byte or more: the first says
  kLoadNoLogical,    // 0 bytes (it may end the record): false
  kLoadMemo,
  kLoadLong,         // the one-pass reader
  kLoadReal,
  kLoadLongAligned,  // the 16 bytes that end where the field ends, then the one-pass reader
  kLoadRealAligned,
  kLoadLongAligned8, // the same for a field of at most 8 bytes, whose digits lie in the last 8
  kLoadRealAligned8,
  kLoadNone,         // a field type without a slot
  kLoadEnd,          // after the last field
};

// The 16-byte reading needs SSE2 (x86, so little-endian); elsewhere every
// number goes to the one-pass reader.
#if defined(__SSE2__)
constexpr bool kAlignedNumbers = true;
#else
constexpr bool kAlignedNumbers = false;
#endif

}  // namespace

namespace internal {

void PlanLoad(TableFile& t) {
  // Records loaded in the background were loaded by the plan before.
  t.Cache.next.Drop();
  t.Cache.DropImages();
  t.LoadPlan = MakeLoadPlan(t.Fields, t.RawRecord.size());
  t.LoadPlanBytes = t.RawRecord.size();
  t.Cache.scan = false;
}

std::vector<LoadStep> MakeLoadPlan(const std::vector<FieldDesc>& fields, std::size_t raw_size) {
  std::vector<LoadStep> plan;
  plan.reserve(fields.size() + 1);
  std::uint32_t slot = 1;
  for (const FieldDesc& f : fields) {
    LoadStep s;
    s.Slot = slot;
    s.Source = f.Offset;
    s.Length = f.Length;
    s.Decimals = f.Decimals;
    switch (f.Type) {
      case 'C':
        s.Kind = f.Length >= 16 && f.Length <= 32 ? kLoadText32
                 : f.Length > 32 && f.Length <= 48 ? kLoadText48
                                                   : kLoadText;
        break;
      case 'D':
        s.Kind = f.Length == 8 ? kLoadDate8 : kLoadDate;
        break;
      case 'L':
        s.Kind = f.Length > 0 ? kLoadLogical : kLoadNoLogical;
        break;
      case 'M':
        s.Kind = kLoadMemo;
        break;
      case 'N': {
        const bool real = f.Decimals > 0;
        s.Kind = real ? kLoadReal : kLoadLong;
        const std::size_t end = std::size_t{f.Offset} + f.Length;
        if (kAlignedNumbers && f.Length >= 1 && f.Length <= 16 && f.Decimals < f.Length && end >= 16 &&
            end <= raw_size) {
          const bool narrow = f.Length <= 8;
          s.Kind = real ? (narrow ? kLoadRealAligned8 : kLoadRealAligned)
                        : (narrow ? kLoadLongAligned8 : kLoadLongAligned);
          s.Window = static_cast<std::uint16_t>(end - 16);
          s.Point = static_cast<std::uint16_t>(end - 1 - f.Decimals);
          s.PointBit = static_cast<std::uint16_t>(real ? 0x8000u >> f.Decimals : 0);
          s.LowLanes = real && f.Decimals <= 7 ? 0x7F : 0xFF;
          std::memcpy(s.FieldLanes, kHighLanes + f.Length, sizeof s.FieldLanes);
          std::memcpy(s.FractionLanes, kHighLanes + f.Decimals, sizeof s.FractionLanes);
        }
        break;
      }
      default:
        s.Kind = kLoadNone;
        break;
    }
    plan.push_back(s);
    slot += static_cast<std::uint32_t>(internal::UserSlotSize(f));
  }
  LoadStep end;
  end.Kind = kLoadEnd;
  plan.push_back(end);
  return plan;
}

}  // namespace internal

namespace {

// The 6-byte real of a positive double well inside the real's range, given
// by its bits (what EncodeReal48 gives for it, the sign taken from
// `negative`).
[[gnu::always_inline]] inline void EncodeInRange(std::uint64_t b, bool negative, std::uint8_t* out) {
  // 40 significant bits, the hidden 1 and 39 fraction bits, rounded to even:
  // half less one, and one more when the kept bits are odd, added to the
  // whole double, then the 13 bits dropped (a tie goes to the even
  // neighbour). A rounding that carries out of the fraction goes on into the
  // exponent, leaving the fraction bits zero, as it should.
  const std::uint64_t r = b + 0xFFF + ((b >> 13) & 1);
  const std::uint64_t e = (r >> 52) - (1023 - 129);
  // Exponent byte, then the 39 fraction bits and the sign, lowest byte
  // first: six bytes stored as four and two.
  const std::uint64_t word =
      e | ((r >> 5) & (((std::uint64_t{1} << 39) - 1) << 8)) | (std::uint64_t{negative} << 47);
  const auto head = static_cast<std::uint32_t>(word);
  const auto tail = static_cast<std::uint16_t>(word >> 32);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &head, 4);
    std::memcpy(out + 4, &tail, 2);
  } else {
    const std::uint8_t bytes[6] = {static_cast<std::uint8_t>(head), static_cast<std::uint8_t>(head >> 8),
                                   static_cast<std::uint8_t>(head >> 16), static_cast<std::uint8_t>(head >> 24),
                                   static_cast<std::uint8_t>(tail), static_cast<std::uint8_t>(tail >> 8)};
    std::memcpy(out, bytes, sizeof bytes);
  }
}

#if defined(__SSE2__)

// 1 / 10^d, each the double nearest to it.
constexpr double kInverseTens[] = {1e0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                   1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};

// The 6-byte real of mant / 10^d (mant of at most 15 digits, not 0): what
// EncodeInRange gives for the quotient's double. The product mant * (1 /
// 10^d) is within 3 units in the last place of that double, which its 40
// bits come from by rounding the lowest 13 away: the product rounds to the
// same 40 bits unless those 13 bits lie within a few units of the halfway
// point, and then the quotient is divided out.
[[gnu::always_inline]] inline void EncodeQuotient(std::uint64_t mant, std::uint8_t d, bool negative,
                                                  std::uint8_t* out) {
  const double product = static_cast<double>(mant) * kInverseTens[d];
  std::uint64_t b = 0;
  std::memcpy(&b, &product, sizeof b);
  if (((b - 0x1000 + 4) & 0x1FFF) <= 8) {
    const double quotient = static_cast<double>(mant) / kTens[d];
    std::memcpy(&b, &quotient, sizeof b);
  }
  EncodeInRange(b, negative, out);
}

// The number as the table's writer puts it, right-aligned: pads, perhaps a
// sign, digits and, with decimals, the point where they start and a digit
// at every place after it, in the 16 bytes that end where the field ends.
// True with the slot written (what ReadDigits' reading gives); false leaves
// the field to the one-pass reader.
template <bool real, bool narrow>
[[gnu::always_inline]] inline bool LoadAlignedNumber(const LoadStep& s, const std::uint8_t* raw,
                                                     std::uint8_t* slot) {
  const std::uint8_t* w = raw + s.Window;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
  const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.FieldLanes));
  const __m128i z = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i digit = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(z, _mm_set1_epi8(9)), z), in);
  // A pad is a blank or a NUL: the bytes that are a blank with bit 5 set.
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i pad = _mm_cmpeq_epi8(_mm_or_si128(v, blank), blank);
  const unsigned text = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(pad, in)));
  const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(digit));
  // One run of lanes from the text's first to the last lane.
  const unsigned first_bit = text & (0u - text);
  if (text + first_bit != 0x10000u) return false;
  unsigned others = text & ~digits;
  unsigned point = 0;
  if constexpr (real) {
    if (raw[s.Point] != '.') return false;
    point = s.PointBit;
    others &= ~point;
  }
  bool negative = false;
  if (others != 0) {
    // Only a sign before the digits, and at least one digit after it.
    const std::uint8_t c = w[__builtin_ctz(text)];
    if (others != first_bit || (c != '-' && c != '+') || (text & ~point) == first_bit) return false;
    negative = c == '-';
  }
  // The digit values, everything else zero; with a point the lanes below it
  // move up by one; then eight digits at a time: the lanes hold the number
  // with leading zeros. A field of at most 8 bytes has all its digits in the
  // last 8 lanes, the point's move included.
  __m128i x = _mm_and_si128(z, digit);
  if constexpr (real) {
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.FractionLanes));
    x = _mm_or_si128(_mm_and_si128(x, above), _mm_andnot_si128(above, _mm_slli_si128(x, 1)));
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i tens = _mm_setr_epi16(10, 1, 10, 1, 10, 1, 10, 1);
  const __m128i hundreds = _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1);
  const __m128i ten_thousands = _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1);
  std::uint64_t mant = 0;
  // A wider field whose digits all lie in the last 8 lanes (after the
  // point's move: a digit in lane 7 before the point moves into lane 8) is
  // read as a narrow one.
  if (narrow || (digits & s.LowLanes) == 0) {
    const __m128i pairs = _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), tens);
    const __m128i fours = _mm_madd_epi16(_mm_packs_epi32(pairs, pairs), hundreds);
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), ten_thousands);
    mant = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
  } else {
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(x, zero), tens),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), tens));
    const __m128i fours = _mm_madd_epi16(pairs, hundreds);
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), ten_thousands);
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(eights, 1)));
    mant = std::uint64_t{high} * 100000000u + low;
  }
  if constexpr (real) {
    if (mant == 0) {  // zero of either sign is all zero bytes
      std::memset(slot, 0, kReal48Size);
    } else {
      EncodeQuotient(mant, s.Decimals, negative, slot);
    }
    return true;
  } else {
    // (Eight digits or fewer are always inside a long.)
    if (!narrow && mant > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) return false;
    const auto value = static_cast<std::int32_t>(mant);
    PutLong(slot, negative ? -value : value);
    return true;
  }
}

// An aligned number's step: the 16-byte reading, or the one-pass reader
// for what it leaves (the window's 16 bytes lie inside the record).
template <bool real, bool narrow>
[[gnu::always_inline]] inline void LoadAlignedStep(const LoadStep& s, const std::uint8_t* raw, std::uint8_t* user) {
  if (!LoadAlignedNumber<real, narrow>(s, raw, user + s.Slot)) {
    LoadNumberSlot(user + s.Slot, raw + s.Source, s.Length, real);
  }
}

#endif

// What a logical field's first byte says: 1 for T, t, Y and y.
constexpr std::array<std::uint8_t, 256> kTrueBytes = [] {
  std::array<std::uint8_t, 256> t{};
  t['T'] = t['t'] = t['Y'] = t['y'] = 1;
  return t;
}();

#if !defined(__GNUC__)
// One step of the plan; `raw` is the whole raw record.
[[gnu::always_inline]] inline void RunStep(const LoadStep& s, const std::uint8_t* raw, std::uint8_t* user,
                                           bool century) {
  std::uint8_t* slot = user + s.Slot;
  const std::uint8_t* src = raw + s.Source;
  const std::size_t len = s.Length;
  switch (s.Kind) {
    case kLoadText:
    case kLoadText32:
    case kLoadText48:
      slot[0] = s.Length;
      CopyField(slot + 1, src, len);
      return;
    case kLoadDate:
    case kLoadDate8:
      LoadDateSlot(slot, src, len, century);
      return;
    case kLoadLogical:
    case kLoadNoLogical:
      // A field of length 0 has no byte to read (it may end the record).
      slot[0] = len > 0 ? kTrueBytes[src[0]] : 0;
      return;
    case kLoadMemo:
      PutText(slot, len, kMemoText);
      return;
    case kLoadLong:
      LoadNumberSlot(slot, src, len, false);
      return;
    case kLoadReal:
      LoadNumberSlot(slot, src, len, true);
      return;
#if defined(__SSE2__)
    case kLoadLongAligned:
    case kLoadLongAligned8:
      LoadAlignedStep<false, false>(s, raw, user);
      return;
    case kLoadRealAligned:
    case kLoadRealAligned8:
      LoadAlignedStep<true, false>(s, raw, user);
      return;
#endif
    default:  // kLoadNone, and kLoadEnd, which ends the plan before it is run
      return;
  }
}
#endif

}  // namespace

namespace internal {

void ConvertField(const FieldDesc& f, const std::uint8_t* src, std::uint8_t* slot, bool century) {
  LoadFieldSlot(f, src, slot, century);
}

}  // namespace internal

namespace {

#if defined(__GNUC__)
// The steps are run as a chain: each kind's code ends with the jump to the
// code of the next step's kind, so that a record costs one jump a field and
// no loop around them (the jumps are GCC's labels as values).
//
// With kScan the chain is also SKIP(1)'s usual step of a scan: the record
// after the current one is the one after the record read last, the
// read-ahead holds it and it is shown (ReadAhead::scan says the table is
// one whose records load as they are stored). It is then copied into the
// raw record and loaded from the read-ahead, where the area's copy of the
// loaded record stays (ReadAhead::lent_to): what ReadRecordAs and LoadInto
// give, in one function. False: the step is not of that kind, and nothing
// was changed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
struct ChainInput {
  const LoadStep* plan;
  const std::uint8_t* raw;
  std::uint8_t* user;
  bool century;
};

// Records of a scan's block whose images are to be copied next:
// c.staged_first and c.staged_end set to those of the next part, after
// c.staged_part, that ends after record `n` (or to ReadAhead::kNoImages when
// none does). True when `n` is one of them. (Inline: a call there would
// cost every record's load the registers it saves.)
[[gnu::always_inline]] inline bool NextImages(ReadAhead& c, std::int32_t n) {
  if (c.staged_end == ReadAhead::kNoImages) return false;  // (the last record of all)
  const internal::StagedLoads& loads = *c.staged;
  while (c.staged_part < loads.made.size()) {
    const internal::StagedLoads::Made& m = loads.made[c.staged_part++];
    // (Within the block's records: each part's are fewer than the block's.)
    const auto from = loads.first + static_cast<std::int32_t>(m.from);
    const auto end = from + static_cast<std::int32_t>(m.count);
    if (end > n) {
      c.staged_first = from;
      c.staged_end = end;
      return n >= from;
    }
  }
  c.DropImages();
  return false;
}

template <bool kScan>
[[gnu::noinline]] bool LoadChain(const ChainInput* in) {
  const LoadStep* s = nullptr;
  const std::uint8_t* raw = nullptr;
  std::uint8_t* user = nullptr;
  bool century = false;
  static const void* const kCode[] = {
      &&text,        &&text32,      &&text48,      &&date,           &&date8,          &&logical, &&no_logical, &&memo,
      &&long_number, &&real_number, &&long_aligned, &&real_aligned, &&long_aligned8, &&real_aligned8, &&none,
      &&end};
  static_assert(sizeof kCode / sizeof kCode[0] == kLoadEnd + 1, "one entry for every step kind");
  if constexpr (kScan) {
    WorkArea& a = CurrentWorkArea();
    TableFile& t = a.Table;
    ReadAhead& c = t.Cache;
    if (!a.InUse || toolkit::shared.IndexEnginePresent || (a.FilterOn && a.FilterFunc != nullptr) || t.Eof) {
      return false;
    }
    const std::int32_t n = t.CurrentRecord + 1;
    if (!c.scan || a.UserRecordAddress == nullptr || a.LoadedRaw.size() != t.RecordLength) return false;
    raw = NextInReadAhead(t, n);
    if (raw == nullptr || (toolkit::shared.HideDeleted && raw[0] == dbf::kDeletedFlag)) return false;
    // The record read and its bookkeeping (LoadInto's with the loaded copy
    // lent) done here, where the values are at hand; nothing in the chain
    // uses them.
    TakeFromReadAhead(t, n, raw);
    s = t.LoadPlan.data();
    user = a.UserRecordAddress;
    century = toolkit::shared.CenturyOn;
    a.LoadedCentury = century;
    a.LoadedRecord = n;
    c.lent_to = &a.LoadedRaw;
    c.lent = static_cast<std::size_t>(raw - c.bytes.data());
    // Loaded in the background already, with this SET CENTURY.
    if (n >= c.staged_first && (n < c.staged_end || NextImages(c, n))) {
      const internal::StagedLoads& loads = *c.staged;
      if (loads.century == century) {
        std::memcpy(user, loads.images.data() + static_cast<std::size_t>(n - loads.first) * loads.image_size,
                    loads.image_size);
        return true;
      }
    }
  } else {
    s = in->plan;
    raw = in->raw;
    user = in->user;
    century = in->century;
  }
  user[0] = raw[0] == dbf::kDeletedFlag ? 1 : 0;
  goto *kCode[s->Kind];
text:
  user[s->Slot] = s->Length;
  CopyField(user + s->Slot + 1, raw + s->Source, s->Length);
  ++s;
  goto *kCode[s->Kind];
text32:
  LoadTextSlot<16>(*s, raw, user);
  ++s;
  goto *kCode[s->Kind];
text48:
  LoadTextSlot<32>(*s, raw, user);
  ++s;
  goto *kCode[s->Kind];
date:
  LoadDateSlot(user + s->Slot, raw + s->Source, s->Length, century);
  ++s;
  goto *kCode[s->Kind];
date8:
  LoadDate8Slot(user + s->Slot, raw + s->Source, century);
  ++s;
  goto *kCode[s->Kind];
logical:
  user[s->Slot] = kTrueBytes[raw[s->Source]];
  ++s;
  goto *kCode[s->Kind];
no_logical:
  user[s->Slot] = 0;
  ++s;
  goto *kCode[s->Kind];
memo:
  PutText(user + s->Slot, s->Length, kMemoText);
  ++s;
  goto *kCode[s->Kind];
long_number:
  LoadNumberSlot(user + s->Slot, raw + s->Source, s->Length, false);
  ++s;
  goto *kCode[s->Kind];
real_number:
  LoadNumberSlot(user + s->Slot, raw + s->Source, s->Length, true);
  ++s;
  goto *kCode[s->Kind];
#if defined(__SSE2__)
long_aligned:
  LoadAlignedStep<false, false>(*s, raw, user);
  ++s;
  goto *kCode[s->Kind];
real_aligned:
  LoadAlignedStep<true, false>(*s, raw, user);
  ++s;
  goto *kCode[s->Kind];
long_aligned8:
  LoadAlignedStep<false, true>(*s, raw, user);
  ++s;
  goto *kCode[s->Kind];
real_aligned8:
  LoadAlignedStep<true, true>(*s, raw, user);
  ++s;
  goto *kCode[s->Kind];
#else
long_aligned:
real_aligned:
long_aligned8:
real_aligned8:
#endif
none:
  ++s;
  goto *kCode[s->Kind];
end:
  return true;
}
#pragma GCC diagnostic pop

}  // namespace

namespace internal {

void RunLoadPlan(const LoadStep* s, const std::uint8_t* raw, std::uint8_t* user, bool century) {
  const ChainInput in{s, raw, user, century};
  LoadChain<false>(&in);
}

bool ScanStep() { return LoadChain<true>(nullptr); }
#else
}  // namespace

namespace internal {

void RunLoadPlan(const LoadStep* s, const std::uint8_t* raw, std::uint8_t* user, bool century) {
  user[0] = raw[0] == dbf::kDeletedFlag ? 1 : 0;
  for (; s->Kind != kLoadEnd; ++s) RunStep(*s, raw, user, century);
}

bool ScanStep() { return false; }
#endif

void ConvertRecord(const std::vector<FieldDesc>& fields, const std::uint8_t* raw, std::size_t raw_size,
                   std::uint8_t* user, bool century) {
  RunLoadPlan(MakeLoadPlan(fields, raw_size).data(), raw, user, century);
}

}  // namespace internal

void LoadRecord() { internal::LoadInto(CurrentWorkArea()); }

namespace {

platform::BackgroundRead::Then LoadsOfBlock(TableFile& t, std::int64_t offset, std::size_t size, bool stepped) {
  ReadAhead& c = t.Cache;
  if (c.staged_next) c.staged_next->made.fill({});  // (no read is pending)
  const std::size_t record = t.RecordLength;
  // Other readers (an index build, a browse) load records their own way:
  // images would be loaded for nothing.
  if (!kScanSteps || !stepped || !c.scan || record == 0 ||
      (offset - t.HeaderLength) % static_cast<std::int64_t>(record) != 0) {
    return {};
  }
  // An image is the whole user record only when the plan writes every byte
  // of it: a date slot of more than 255 characters is not filled to its end.
  std::size_t image_size = 1;
  for (const FieldDesc& f : t.Fields) {
    if (f.Type == 'D' && f.Length > 252) return {};
    image_size += internal::UserSlotSize(f);
  }
  try {
    if (!c.staged_next) c.staged_next = std::make_shared<internal::StagedLoads>();
    internal::StagedLoads& loads = *c.staged_next;
    loads.plan = t.LoadPlan;
    loads.record_length = record;
    loads.image_size = image_size;
    loads.century = toolkit::shared.CenturyOn;
    loads.first = static_cast<std::int32_t>((offset - t.HeaderLength) / static_cast<std::int64_t>(record)) + 1;
    loads.images.resize(size / record * image_size);
  } catch (const std::bad_alloc&) {
    return {};
  }
  // Each part of the read loads records from its start until the scan
  // reaches the block and hurries it; the scan loads the rest itself. So
  // the scan never waits for more than one record's load, and the threads
  // share the work as fast as each of them goes. (The read splits the
  // block at whole records.)
  return [loads = c.staged_next](const std::uint8_t* bytes, std::size_t begin, std::size_t end, unsigned part,
                                 const std::atomic<bool>& hurry) {
    const std::size_t from = begin / loads->record_length;
    const std::size_t last = std::min(loads->images.size() / loads->image_size, end / loads->record_length);
    std::size_t i = from;
    try {
      for (; i < last && !hurry.load(std::memory_order_relaxed); ++i) {
        internal::RunLoadPlan(loads->plan.data(), bytes + i * loads->record_length,
                              loads->images.data() + i * loads->image_size, loads->century);
      }
    } catch (const std::bad_alloc&) {
      // (A number of more than 15 characters is read through a string.)
    }
    if (i > from) loads->made[part] = {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(i - from)};
  };
}

}  // namespace

namespace {

// LoadInto's work.
void LoadArea(WorkArea& a) {
  std::uint8_t* p = a.UserRecordAddress;
  if (!a.InUse || p == nullptr) return;
  TableFile& t = a.Table;
  const std::uint8_t* raw = t.RawRecord.data();
  const std::size_t size = t.RawRecord.size();
  // The plan is made when the table is opened; one that does not fit the
  // record size (never expected) is made again.
  if (t.LoadPlanBytes != size || t.LoadPlan.empty()) internal::PlanLoad(t);
  const bool century = toolkit::shared.CenturyOn;
  a.LoadedCentury = century;
  internal::RunLoadPlan(t.LoadPlan.data(), raw, p, century);
  a.LoadedRecord = t.CurrentRecord;
  // The same table loads records of one length: the copy goes into the
  // buffer as it is; a new size (another table in the area) resizes it.
  t.Cache.lent_to = nullptr;
  if (a.LoadedRaw.size() != size) a.LoadedRaw.resize(size);
  if (size != 0) std::memcpy(a.LoadedRaw.data(), raw, size);
}

}  // namespace

namespace internal {

void LoadInto(WorkArea& a) { LoadArea(a); }

const std::uint8_t* LoadedBytes(const WorkArea& a) {
  const ReadAhead& c = a.Table.Cache;
  return c.lent_to == &a.LoadedRaw ? c.bytes.data() + c.lent : a.LoadedRaw.data();
}

void CopyLoanOut(ReadAhead& c) {
  std::memcpy(c.lent_to->data(), c.bytes.data() + c.lent, c.lent_to->size());
  c.lent_to = nullptr;
}

}  // namespace internal

void StoreRecord() {
  WorkArea& a = CurrentWorkArea();
  const std::uint8_t* p = a.UserRecordAddress;
  if (!a.InUse || p == nullptr) return;
  std::uint8_t* raw = a.Table.RawRecord.data();
  raw[0] = p[0] != 0 ? dbf::kDeletedFlag : dbf::kLiveFlag;
  std::size_t at = 1;
  std::string digits;  // taken from the clock once, when a date needs it
  for (const FieldDesc& f : a.Table.Fields) {
    const std::uint8_t* slot = p + at;
    std::uint8_t* dst = raw + f.Offset;
    switch (f.Type) {
      case 'C': {
        const std::string text = GetText(slot, f.Length);
        std::memset(dst, ' ', f.Length);
        std::memcpy(dst, text.data(), text.size());
        break;
      }
      case 'D':
        if (digits.empty()) digits = toolkit::CenturyDigits();
        dbf::StoreDate(GetText(slot, std::size_t{f.Length} + 2), toolkit::shared.CenturyOn, digits,
                       dst, f.Length);
        break;
      case 'L':
        if (f.Length > 0) dst[0] = GetBool(slot) ? 'T' : 'F';
        break;
      case 'M':
        break;  // the stored reference stays as read
      default:
        if (f.Decimals > 0) {
          dbf::FormatReal(GetReal(slot), f.Decimals, dst, f.Length);
        } else {
          dbf::FormatLong(GetLong(slot), dst, f.Length);
        }
        break;
    }
    at += internal::UserSlotSize(f);
  }
}

void ClearRecord() {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    FailKeepOk(215, internal::NotInUse("ClearRecord"));
    return;
  }
  internal::BlankUserRecord(a);
}

bool RecordVisible() {
  const WorkArea& a = CurrentWorkArea();
  if (!a.InUse) return true;
  if (!a.Table.RawRecord.empty() && a.Table.RawRecord[0] == dbf::kDeletedFlag &&
      toolkit::shared.HideDeleted) {
    return false;
  }
  if (a.FilterOn && a.FilterFunc != nullptr) return a.FilterFunc();
  return true;
}

void GO(std::int32_t n) {
  toolkit::shared.ErrorNumber = 0;
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("GO"));
    return;
  }
  TableFile& t = a.Table;
  t.Bof = t.Eof = true;
  if (t.RecordCount == 0) {
    engine.DbOk = true;
    return;
  }
  t.Bof = t.Eof = false;
  if (n == 0) n = 1;
  if (n > t.RecordCount) n = t.RecordCount;
  if (!internal::ReadAndLoad(a, n)) return;
  if (Indexed()) {
    internal::CallSync();
    internal::CallSaveKeys();
  } else if (internal::KeysKept()) {
    internal::CallSaveKeys();
  }
  Settle();
}

void GoTop() {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("GoTop"));
    return;
  }
  TableFile& t = a.Table;
  if (t.RecordCount == 0) return;
  const bool indexed = Indexed();
  std::int32_t r = indexed ? internal::CallFindFirst(1) : 1;
  if (!internal::ReadAndLoad(a, r)) return;
  while (!RecordVisible() && !t.Eof) {
    const std::int32_t before = r;
    if (Indexed()) {
      r = internal::CallFindNext(r);
      // An index that stays on one record has nothing further.
      if (internal::CallAtEnd() || r == before) r = t.RecordCount + 1;
    } else {
      r = r + 1;
    }
    if (r >= 1 && r <= t.RecordCount) {
      if (!internal::ReadAndLoad(a, r)) return;
    } else {
      internal::ToEndPosition(a);
      if (Indexed()) internal::CallSync();
    }
  }
  if (indexed || internal::KeysKept()) internal::CallSaveKeys();
  Settle();
}

void GoBottom() {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("GoBottom"));
    return;
  }
  TableFile& t = a.Table;
  if (t.RecordCount == 0) return;
  const bool indexed = Indexed();
  std::int32_t r = indexed ? internal::CallFindLast(t.RecordCount) : t.RecordCount;
  if (!internal::ReadAndLoad(a, r)) return;
  bool at_start = false;
  while (!RecordVisible() && !at_start) {
    const std::int32_t before = r;
    const bool now_indexed = Indexed();
    if (now_indexed) {
      r = internal::CallFindPrior(r);
      at_start = internal::CallAtStart() || r == before;
    } else {
      at_start = t.Bof;
      r = r - 1;
    }
    if (r > 0 && r <= t.RecordCount && !at_start) {
      if (!internal::ReadAndLoad(a, r)) return;
      at_start = now_indexed ? internal::CallAtStart() : t.Bof;
    } else {
      at_start = true;
      internal::ToEndPosition(a);
      if (Indexed()) internal::CallSync();
    }
  }
  if (indexed || internal::KeysKept()) internal::CallSaveKeys();
  Settle();
}

namespace {

// SKIP(n) past its usual step of a scan.
[[gnu::noinline]] void SkipFrom(std::int32_t n) {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("SKIP"));
    return;
  }
  // One record on with no index engine and no filter: the next record in
  // file order, passing over marked records while they are hidden. The
  // same steps as internal::SkipEach without its questions to the hooks.
  if (n == 1 && !toolkit::shared.IndexEnginePresent && !(a.FilterOn && a.FilterFunc != nullptr)) {
    TableFile& t = a.Table;
    if (t.Eof) return;
    if (t.RecordCount == 0) {
      t.Bof = t.Eof = true;
      return;
    }
    t.Bof = false;
    const bool hide = toolkit::shared.HideDeleted;
    for (;;) {
      std::int32_t r = t.CurrentRecord + 1;
      const bool hit_end = r > t.RecordCount;
      if (hit_end) r = t.RecordCount;
      if (!hit_end && NextFromReadAhead(t, r)) {
        internal::LoadInto(a);
      } else if (!internal::ReadAndLoad(a, r)) {
        return;
      }
      if (hit_end) {
        internal::ToEndPosition(a);
        break;
      }
      if (!(hide && !t.RawRecord.empty() && t.RawRecord[0] == dbf::kDeletedFlag)) break;
    }
    Settle();
    return;
  }
  internal::SkipEach(n);
}

}  // namespace

void SKIP(std::int32_t n) {
  if (n == 1 && internal::ScanStep()) return;
  SkipFrom(n);
}

namespace internal {

void SkipEach(std::int32_t n) {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("SKIP"));
    return;
  }
  TableFile& t = a.Table;
  if (n == 0 || (n > 0 && t.Eof) || (n < 0 && t.Bof)) return;
  t.Bof = t.Eof = true;
  if (t.RecordCount == 0) return;
  t.Bof = t.Eof = false;
  const bool indexed = Indexed();
  std::int32_t moved = 0;
  bool hit_end = false;
  std::int32_t r = t.CurrentRecord;
  while (moved != n && !hit_end) {
    if (n > 0) {
      if (indexed) {
        const std::int32_t before = r;
        r = internal::CallFindNext(r);
        hit_end = r == before;
      } else {
        r = t.CurrentRecord + 1;
        if (r > t.RecordCount) {
          hit_end = true;
          r = t.RecordCount;
        }
      }
      if (!internal::ReadAndLoad(a, r)) return;
      if (RecordVisible()) ++moved;
    } else {
      if (indexed) {
        const std::int32_t before = r;
        r = internal::CallFindPrior(r);
        hit_end = r == before;
      } else {
        r = t.CurrentRecord - 1;
        if (r <= 0) {
          hit_end = true;
          r = 1;
        }
      }
      if (!internal::ReadAndLoad(a, r)) return;
      if (RecordVisible()) --moved;
    }
  }
  if (hit_end && n > 0) {
    internal::ToEndPosition(a);
    if (indexed) internal::CallSync();
  }
  if (hit_end && n < 0) {
    GoTop();
    t.Bof = true;
    if (indexed) internal::CallMarkAtStart();
  }
  if (indexed || internal::KeysKept()) internal::CallSaveKeys();
  Settle();
}

}  // namespace internal

bool AtEof() {
  // (Asked after every step of a scan: without the index engine there is
  // no index to ask.)
  if (toolkit::shared.IndexEnginePresent && Indexed()) return internal::CallAtEnd();
  return CurrentWorkArea().Table.Eof;
}

bool AtBof() {
  if (Indexed()) return internal::CallAtStart();
  return CurrentWorkArea().Table.Bof;
}

std::int32_t RecNo() {
  toolkit::shared.ErrorNumber = 0;
  const WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("RecNo"));
    return 0;
  }
  engine.DbOk = true;
  return a.Table.CurrentRecord;
}

std::int32_t RecCount() {
  const WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("RecCount"));
    return 0;
  }
  engine.DbOk = toolkit::shared.ErrorNumber == 0;
  return a.Table.RecordCount;
}

void RawNextRecord() {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    internal::SetError(215);
    return;
  }
  TableFile& t = a.Table;
  t.Eof = t.Bof = false;
  if (t.CurrentRecord + std::int64_t{1} <= t.RecordCount) {
    if (NextFromReadAhead(t, t.CurrentRecord + 1)) {
      internal::LoadInto(a);
    } else {
      ReadAndLoadAs(a, t.CurrentRecord + 1, false);
    }
  } else {
    t.Eof = true;
  }
  engine.DbOk = toolkit::shared.ErrorNumber == 0;
}

void RawFirstRecord() {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    internal::SetError(215);
    return;
  }
  ReadAndLoadAs(a, 1, false);
  engine.DbOk = toolkit::shared.ErrorNumber == 0;
}

void RawGoRecord(std::int32_t& n) {
  toolkit::shared.ErrorNumber = 0;
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    toolkit::shared.ErrorNumber = 215;
  } else if (n > a.Table.RecordCount) {
    internal::ToEndPosition(a);
    engine.DbOk = true;
    return;
  } else if (n >= 1) {
    if (!internal::ReadAndLoad(a, n)) return;
  } else {
    toolkit::shared.ErrorNumber = 212;
    toolkit::shared.ErrorText.clear();
  }
  Settle();
}

bool TableAtEnd() { return CurrentWorkArea().Table.Eof; }

namespace {

// The checks of the field operations: the area in use and, with `n`, a
// field number from 1 to FieldCount. Null when one fails (reported).
const FieldDesc* CheckField(std::uint8_t n, std::string_view op) {
  const WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    FailKeepOk(215, internal::NotInUse(op));
    return nullptr;
  }
  if (n < 1 || n > a.Table.Fields.size()) {
    FailKeepOk(220, "Invalid field number. (" + std::string(op) + ")");
    return nullptr;
  }
  return &a.Table.Fields[n - 1];
}

}  // namespace

char FieldType(std::uint8_t n) {
  const FieldDesc* f = CheckField(n, "FieldType");
  return f != nullptr ? f->Type : ' ';
}

std::uint8_t FieldLen(std::uint8_t n) {
  const FieldDesc* f = CheckField(n, "FieldLen");
  return f != nullptr ? f->Length : 0;
}

std::uint8_t FieldDec(std::uint8_t n) {
  const FieldDesc* f = CheckField(n, "FieldDec");
  return f != nullptr ? f->Decimals : 0;
}

std::uint8_t* FieldAddress(std::uint8_t n) {
  if (CheckField(n, "FieldAddress") == nullptr) return nullptr;
  const WorkArea& a = CurrentWorkArea();
  std::size_t at = 1;
  for (std::uint8_t i = 1; i < n; ++i) at += internal::UserSlotSize(a.Table.Fields[i - 1]);
  return a.UserRecordAddress + at;
}

std::string Field(std::uint8_t n) {
  const FieldDesc* f = CheckField(n, "Field");
  return f != nullptr ? f->Name : std::string();
}

std::uint8_t FieldNo(std::string_view name) {
  const WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    FailKeepOk(215, internal::NotInUse("FieldNo"));
    return 0;
  }
  // Names match whatever their case: other programs write field names in
  // lower or mixed case, and the stored names keep theirs.
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const std::string key = RTrim(name.substr(0, kMaxFieldName));
  for (std::size_t i = 0; i < a.Table.Fields.size(); ++i) {
    const std::string& field = a.Table.Fields[i].Name;
    if (field.size() == key.size() &&
        std::equal(field.begin(), field.end(), key.begin(),
                   [&](char x, char y) { return upper(x) == upper(y); })) {
      return static_cast<std::uint8_t>(i + 1);
    }
  }
  return 0;
}

namespace {

// The stored bytes of field n of the record LoadRecord last loaded, when
// that is the current record and n an N field; null otherwise.
const std::uint8_t* LoadedNumber(std::uint8_t n, const FieldDesc** desc) {
  const FieldDesc* f = CheckField(n, "FieldHeld");
  if (f == nullptr || f->Type != 'N') return nullptr;
  const WorkArea& a = CurrentWorkArea();
  if (a.LoadedRecord == 0 || a.LoadedRecord != a.Table.CurrentRecord || a.Table.Eof ||
      std::size_t{f->Offset} + f->Length > a.LoadedRaw.size()) {
    return nullptr;
  }
  *desc = f;
  return internal::LoadedBytes(a) + f->Offset;
}

// The value at a field's decimals; a negative zero is zero.
std::string Fixed(double v, int decimals) {
  char text[800];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  std::string s = text;
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

// True when the stored text is a number that the user record surely holds
// to the field's decimals, so that the comparison of the two written out
// (two conversions to text for every number cell BROWSE draws) can be left
// out: a sign, at most nine digits and no point in a field without
// decimals (the 32-bit integer reads them exactly); with decimals, no more
// fraction digits than the field has and significant whole digits plus
// decimals at most 11. The 48-bit real keeps 40 bits, a relative error
// under 2^-39, so a value below 10^I is held within 10^(I-11.7), less than
// half a unit of the field's last decimal when I + decimals <= 11.
// False means "not known": the full comparison decides.
bool SurelyHeld(std::string_view s, int decimals) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  int whole = 0, fraction = 0, significant = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++whole) {
    if (significant > 0 || s[i] != '0') ++significant;
  }
  if (i < s.size() && s[i] == '.') {
    if (decimals == 0) return false;
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++fraction;
  }
  if (i != s.size() || whole + fraction == 0) return false;
  if (decimals == 0) return significant <= 9;
  return fraction <= decimals && significant + decimals <= 11;
}

}  // namespace

bool FieldHeld(std::uint8_t n) {
  const FieldDesc* f = nullptr;
  const std::uint8_t* src = LoadedNumber(n, &f);
  if (src == nullptr) return true;
  if (SurelyHeld(dbf::NumberTextOf(src, f->Length), f->Decimals)) return true;
  double stored = 0;
  if (!dbf::NumberValue(src, f->Length, &stored)) return true;
  const std::uint8_t* slot = FieldAddress(n);
  if (slot == nullptr) return true;
  const double held = f->Decimals > 0 ? GetReal(slot) : static_cast<double>(GetLong(slot));
  return Fixed(held, f->Decimals) == Fixed(stored, f->Decimals);
}

std::string FieldShownAsStored(std::uint8_t n) {
  const FieldDesc* f = nullptr;
  const std::uint8_t* src = LoadedNumber(n, &f);
  return src != nullptr ? dbf::NumberTextOf(src, f->Length) : std::string();
}

std::uint8_t FieldCount() {
  const WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("FieldCount"));
    engine.DbOk = toolkit::shared.ErrorNumber == 0;
    return 0;
  }
  engine.DbOk = toolkit::shared.ErrorNumber == 0;
  return a.Table.FieldCount;
}

}  // namespace toolkit::table
