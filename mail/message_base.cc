#include "mail/message_base.h"

#include <algorithm>
#include <span>

#include "mail/io_error.h"
#include "mail/line_codec.h"
#include "mail/terminal_output.h"
#include "platform/clock.h"
#include "platform/dos_error.h"

namespace mail::message_base {
namespace {

std::span<std::uint8_t> Span(MessageRecord& rec) { return rec.bytes; }
std::span<const std::uint8_t> Span(const MessageRecord& rec) { return rec.bytes; }

// The free-list head as AllocateBlock may use it: 0 when there is none or
// when it names a record outside the file or one already handed out for this
// message (a damaged list, given up from here on).
std::uint16_t UsableFreeHead() {
  MessageBaseState& st = State();
  const std::uint16_t head = FreeBlockHead();
  if (head == 0) return 0;
  if (head >= bbs::MessageRecordCount() || (head < st.handed_out.size() && st.handed_out[head])) {
    SetWord(st.control, kFreeBlockHead, 0);
    return 0;
  }
  return head;
}

// How many records the free list can give for one message, at most `want`,
// by the same rule as UsableFreeHead.
std::uint32_t UsableFreeRecords(std::uint32_t want) {
  if (FreeBlockHead() == 0) return 0;
  const std::uint32_t count = bbs::MessageRecordCount();
  std::vector<bool> seen(kMaxRecords, false);
  std::uint32_t usable = 0;
  std::uint16_t n = FreeBlockHead();
  while (usable < want && n != 0 && n < count && !seen[n]) {
    seen[n] = true;
    ++usable;
    n = Word(bbs::ReadMessageRecord(n), 0);
  }
  return usable;
}

// The text of all lines as it is stored: each line encoded, then a carriage
// return.
std::string EncodedText(const LineTable& lines) {
  std::string text;
  std::size_t plain = 0;
  for (const std::string& line : lines.lines) plain += line.size() + 1;
  text.reserve(plain);  // an encoded line is never longer than the line
  std::string encoded;
  for (const std::string& line : lines.lines) {
    encoded.assign(line);
    line_codec::CompressLine(encoded);
    text += encoded;
    text.push_back(static_cast<char>(line_codec::kLineEnd));
  }
  return text;
}

MessageRecord TextBlock(std::string_view text, std::uint16_t next) {
  MessageRecord block;
  SetWord(block, kBlockNext, next);
  block.bytes[kBlockLength] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), block.bytes.begin() + kBlockText);
  return block;
}

void WriteDot() { term::WriteText("."); }

// No record counts as handed out any more. Only the marks set are cleared:
// a store hands out a few records of the 65536.
void ForgetHandedOut() {
  MessageBaseState& st = State();
  if (st.handed_out.size() < kMaxRecords) st.handed_out.assign(kMaxRecords, false);
  for (const std::uint16_t n : st.handed_list) st.handed_out[n] = false;
  st.handed_list.clear();
}

}  // namespace

MessageBaseState& State() {
  static MessageBaseState state;
  return state;
}

void ReadControlRecord() { State().control = bbs::ReadMessageRecord(0); }

std::uint16_t FreeBlockHead() { return Word(State().control, kFreeBlockHead); }

std::string ControlRecordDamage() {
  ReadControlRecord();
  const std::uint32_t count = bbs::MessageRecordCount();
  const std::uint16_t head = FreeBlockHead();
  if (head != 0 && head >= count) {
    return "the free list starts at record " + std::to_string(head) + ", past the end of MESSAGE.BBS (" +
           std::to_string(count) + " records)";
  }
  std::vector<bool> seen(std::min(count, kMaxRecords), false);
  for (std::uint16_t n = head; n != 0 && n < count;) {
    if (seen[n]) return "the free list comes back to record " + std::to_string(n);
    seen[n] = true;
    n = Word(bbs::ReadMessageRecord(n), 0);
  }
  return {};
}

bool IsHeader(const MessageRecord& rec) { return rec.bytes[kHeaderKind] != 0; }

std::uint16_t Word(const MessageRecord& rec, std::size_t offset) {
  return bytes::GetWord(Span(rec), offset);
}

void SetWord(MessageRecord& rec, std::size_t offset, std::uint16_t value) {
  bytes::PutWord(Span(rec), offset, value);
}

ShortDate HeaderDate(const MessageRecord& rec) { return bytes::GetShortDate(Span(rec), kHeaderDate); }

MessageRecord InitHeader(std::uint16_t sender, std::uint8_t check_byte, std::uint16_t number) {
  MessageRecord h;
  const platform::DateTime now = platform::Now();
  h.bytes[kHeaderKind] = 1;
  SetWord(h, kHeaderSender, sender);
  h.bytes[kHeaderCheckByte] = check_byte;
  SetWord(h, kHeaderNumberOrNext, number);
  SetWord(h, kHeaderReserved2, 0);
  bytes::PutShortDate(Span(h), kHeaderDate,
                      {static_cast<std::uint8_t>(now.year % 100), static_cast<std::uint8_t>(now.month),
                       static_cast<std::uint8_t>(now.day)});
  h.bytes[kHeaderHour] = static_cast<std::uint8_t>(now.hour);
  h.bytes[kHeaderMinute] = static_cast<std::uint8_t>(now.minute);
  return h;
}

std::uint16_t PeekNextBlock() {
  if (const std::uint16_t head = UsableFreeHead(); head != 0) return head;
  // StoreMessageText has made sure that the file has room for every record
  // of the message, so the end of the file is a 16-bit record number.
  return static_cast<std::uint16_t>(bbs::MessageRecordCount());
}

std::uint16_t AllocateBlock() {
  MessageBaseState& st = State();
  std::uint16_t n = UsableFreeHead();
  if (n != 0) {
    SetWord(st.control, kFreeBlockHead, Word(bbs::ReadMessageRecord(n), 0));
  } else {
    n = static_cast<std::uint16_t>(bbs::MessageRecordCount());
    bbs::WriteMessageRecord(n, st.control);
  }
  if (st.handed_out.size() < kMaxRecords) ForgetHandedOut();
  st.handed_out[n] = true;
  st.handed_list.push_back(n);
  return n;
}

std::uint32_t RecordsNeeded(const LineTable& lines) {
  const std::size_t text = EncodedText(lines).size();
  return static_cast<std::uint32_t>(1 + (text + kBlockTextMax - 1) / kBlockTextMax);
}

std::uint16_t StoreMessageText(MessageRecord header, const LineTable& lines) {
  bbs::LockFile(bbs::kMessageFile);
  const std::uint16_t h = StoreMessageTextLocked(header, lines);
  bbs::UnlockFile(bbs::kMessageFile);
  return h;
}

std::uint16_t StoreMessageTextLocked(MessageRecord header, const LineTable& lines) {
  MessageBaseState& st = State();
  const std::string text = EncodedText(lines);
  const std::uint32_t needed =
      static_cast<std::uint32_t>(1 + (text.size() + kBlockTextMax - 1) / kBlockTextMax);

  ReadControlRecord();
  // Record 0 is the control record: a base without it gets it first, so that
  // it is never handed out for a message.
  if (bbs::MessageRecordCount() == 0) bbs::WriteMessageRecord(0, st.control);
  const std::uint32_t count = bbs::MessageRecordCount();
  const std::uint32_t room = (count < kMaxRecords ? kMaxRecords - count : 0) + UsableFreeRecords(needed);
  if (room < needed) {
    // Like a full disk: nothing of the message has been written.
    FailIo(platform::kDosDiskWriteError, bbs::State().names[bbs::kMessageFile]);
  }
  ForgetHandedOut();
  st.written_blocks = 0;

  const std::uint16_t h = AllocateBlock();
  SetWord(header, kHeaderFirstBlock, PeekNextBlock());
  SetWord(header, kHeaderReserved2, 0);
  bbs::WriteMessageRecord(h, header);

  // Each record points ahead to the one AllocateBlock hands out next, so the
  // chain is written in one pass; only the last pointer is put right after.
  std::uint16_t last_written = h;
  std::size_t pos = 0;
  for (; pos + kBlockTextMax <= text.size(); pos += kBlockTextMax) {
    last_written = AllocateBlock();
    const MessageRecord block =
        TextBlock(std::string_view(text).substr(pos, kBlockTextMax), PeekNextBlock());
    bbs::WriteMessageRecord(last_written, block);
    if (st.written_blocks % 3 == 0) WriteDot();
    ++st.written_blocks;
  }
  if (pos < text.size()) {
    const MessageRecord block = TextBlock(std::string_view(text).substr(pos), 0);
    bbs::WriteMessageRecord(AllocateBlock(), block);
    WriteDot();
  } else {
    MessageRecord rec = bbs::ReadMessageRecord(last_written);
    SetWord(rec, kBlockNext, 0);
    bbs::WriteMessageRecord(last_written, rec);
  }

  bbs::WriteMessageRecord(0, st.control);
  ForgetHandedOut();
  return h;
}

std::uint16_t NextMessageNumber(const bbs::IndexRecord& index) {
  const std::uint16_t highest = bbs::IndexHighestNumber(index);
  if (highest != 0xFFFF) return static_cast<std::uint16_t>(highest + 1);
  // Wrapped: the small numbers may still be carried by listed messages (at
  // most 480 of them, so a free number is always found).
  std::vector<bool> taken(kMaxRecords, false);
  const int count = std::min<int>(bbs::IndexMessageCount(index), bbs::kIndexMaxMessages);
  for (int i = 1; i <= count; ++i) {
    const std::uint16_t h = bbs::IndexEntry(index, i);
    if (h == 0) continue;
    const MessageRecord rec = bbs::ReadMessageRecord(h);
    if (IsHeader(rec)) taken[Word(rec, kHeaderNumberOrNext)] = true;
  }
  std::uint16_t number = 1;
  while (taken[number]) ++number;
  return number;
}

bool AddToSubboard(bbs::IndexRecord& index, std::uint16_t h, std::uint16_t number) {
  const std::uint16_t count = bbs::IndexMessageCount(index);
  if (count > bbs::kIndexMaxMessages - 1) return false;
  std::span<std::uint8_t> rec = index.bytes;
  bytes::PutWord(rec, bbs::kIndexMessageCount, static_cast<std::uint16_t>(count + 1));
  bytes::PutWord(rec, bbs::kIndexHighestNumber, number);
  bytes::PutWord(rec, bbs::IndexEntryOffset(count + 1), h);
  return true;
}

void AppendToMailbox(bbs::UserRecord& user, std::uint16_t h) {
  const std::uint16_t first = bbs::UserFirstMessage(user);
  if (first == 0) {
    bbs::SetUserFirstMessage(&user, h);
    bbs::SetUserLastMessage(&user, h);
    return;
  }
  const std::uint32_t count = bbs::MessageRecordCount();
  const std::uint16_t last = bbs::UserLastMessage(user);
  std::uint16_t tail = 0;
  MessageRecord tail_rec;  // record `tail` as read
  if (last != 0 && last != h && last < count) {
    tail_rec = bbs::ReadMessageRecord(last);
    if (IsHeader(tail_rec) && Word(tail_rec, kHeaderNumberOrNext) == 0) tail = last;
  }
  if (tail == 0) {
    // `last` is not the end of a chain: find the end from `first`, up to the
    // first record that is not a header or was seen before.
    ChainGuard guard = NewChainGuard();
    for (std::uint16_t n = first; n != 0 && n != h && Visit(guard, n);) {
      const MessageRecord rec = bbs::ReadMessageRecord(n);
      if (!IsHeader(rec)) break;
      tail = n;
      tail_rec = rec;
      n = Word(rec, kHeaderNumberOrNext);
    }
  }
  if (tail == 0) {
    // Not one good header in the mailbox: it starts anew with this message.
    bbs::SetUserFirstMessage(&user, h);
  } else {
    SetWord(tail_rec, kHeaderNumberOrNext, h);
    bbs::WriteMessageRecord(tail, tail_rec);
  }
  bbs::SetUserLastMessage(&user, h);
}

LineTable LoadMessageText(std::uint16_t h) {
  LineTable table;
  std::string partial;
  ChainGuard guard = NewChainGuard();
  for (std::uint16_t b = h; b != 0 && !term::Aborted() && Visit(guard, b);) {
    const MessageRecord rec = bbs::ReadMessageRecord(b);
    if (rec.bytes[kBlockKind] == 0) {
      const std::size_t length = std::min<std::size_t>(rec.bytes[kBlockLength], kBlockTextMax);
      for (std::size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(rec.bytes[kBlockText + i]);
        if (static_cast<unsigned char>(c) != line_codec::kLineEnd) {
          // A stored line is never longer than 255 bytes; more is damage.
          if (partial.size() < line_codec::kMaxLineLength) partial.push_back(c);
          continue;
        }
        line_codec::ExpandLine(partial);
        table.lines.push_back(std::move(partial));
        partial.clear();
        if (table.lines.size() >= kMaxLines) return table;
      }
    }
    b = Word(rec, kBlockNext);
  }
  return table;
}

ChainGuard NewChainGuard() {
  ChainGuard guard;
  guard.seen.assign(std::min(bbs::MessageRecordCount(), kMaxRecords), false);
  return guard;
}

bool Visit(ChainGuard& guard, std::uint16_t n) {
  if (n >= guard.seen.size() || guard.seen[n]) return false;
  guard.seen[n] = true;
  return true;
}

}  // namespace mail::message_base
