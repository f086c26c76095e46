// The message base, MESSAGE.BBS: 96-byte records holding a control record,
// one header record per message and chains of text blocks.
//
// A message belongs to a subboard (whose index record lists its headers) or
// to a user's mailbox (a chain of headers through offset 5, starting in the
// user record). A message is stored in this order: header (its first-block
// pointer already set), text blocks in order, clearing of the last pointer,
// record 0 with the new free-list head, and last the subboard index or the
// mailbox. Until that last step the message is stored but not reachable.
//
// The base may be damaged, and the BBS and other copies of korval work on it
// at the same time. Every walk along a chain is bounded by the number of
// records of the file and stops at a record it has seen before; a free list
// that leaves the file or hands out a record twice within one message is
// abandoned and the file extended instead, so that no stored record is
// overwritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mail/bbs_files.h"
#include "mail/record_bytes.h"

namespace mail::message_base {

using bbs::MessageRecord;
using bytes::ShortDate;

constexpr std::size_t kRecordSize = bbs::kMessageRecordSize;  // 96
// Record numbers are unsigned 16-bit: the file holds at most this many.
constexpr std::uint32_t kMaxRecords = 65536;

// ControlRecord: MESSAGE.BBS record 0.
//
//  offset size meaning
//       0    2 FreeBlockHead: first free record, 0 when none; each free record
//              holds the number of the next one in its first word
//       2   94 the BBS's, written back as read
constexpr std::size_t kFreeBlockHead = 0;

// MessageHeader: one record per message.
//
//  offset size meaning                                      as created here
//       0    2 first text block, 0 when the message has none set when stored
//       2    2 reserved                                     0
//       4    1 record kind: non-zero header, 0 text block   1
//       5    2 subboard: message number; mailbox: next      number / 0
//              header of the same mailbox, 0 at the end
//       7    2 user record number of the sender, 0 = none   SenderNumber
//       9    1 the sender's UserCheckByte when stored       sender's record
//      10    1 hour 0..23                                   system time
//      11    1 minute                                       system time
//      12    3 date, ShortDate (year mod 100, month, day)   system date
//      15    3 read counter                                 0
//      18   26 text of at most 25 characters; offset 88     ForwardText
//              tells what it is
//      44   41 subject, at most 40 characters               SubjectText
//      85    1 reserved                                     0
//      86    1 number of replies                            0
//      87    1 reserved                                     0
//      88    1 meaning of offset 18: 0 forwarded from,      0
//              1 reply to a mailbox message, 2 recipient,
//              3 reply to a subboard message
//      89    2 header record replied to                     0
//      91    2 check of the message replied to: its time    0
//              word (offsets 10, 11) for kind 1, its
//              message number (offset 5) for kind 3
//      93    3 reserved                                     0
constexpr std::size_t kHeaderFirstBlock = 0;
constexpr std::size_t kHeaderReserved2 = 2;
constexpr std::size_t kHeaderKind = 4;
constexpr std::size_t kHeaderNumberOrNext = 5;
constexpr std::size_t kHeaderSender = 7;
constexpr std::size_t kHeaderCheckByte = 9;
constexpr std::size_t kHeaderHour = 10;
constexpr std::size_t kHeaderMinute = 11;
constexpr std::size_t kHeaderTimeWord = 10;  // hour + 256 * minute
constexpr std::size_t kHeaderDate = 12;
constexpr std::size_t kHeaderReadCount = 15;
constexpr std::size_t kHeaderReadCountSize = 3;
constexpr std::size_t kHeaderRefText = 18;
constexpr std::size_t kHeaderRefTextSize = 26;
constexpr std::size_t kHeaderSubject = 44;
constexpr std::size_t kHeaderSubjectSize = 41;
constexpr std::size_t kHeaderReplies = 86;
constexpr std::size_t kHeaderRefKind = 88;
constexpr std::size_t kHeaderReplyRecord = 89;
constexpr std::size_t kHeaderReplyCheck = 91;

// Values of offset 88.
enum RefKind : std::uint8_t {
  kForwardedFrom = 0,
  kReplyToMailbox = 1,
  kRecipient = 2,
  kReplyToSubboard = 3,
};

// TextBlock:
//
//  offset size meaning
//       0    2 next text block of the message, 0 in the last one
//       2    2 reserved, 0
//       4    1 0 (text block)
//       5    1 length of the text, at most 90
//       6   90 text: encoded lines (line_codec.h), each followed by a
//              carriage return; a line may run on into the next block
constexpr std::size_t kBlockNext = 0;
constexpr std::size_t kBlockKind = 4;
constexpr std::size_t kBlockLength = 5;
constexpr std::size_t kBlockText = 6;
constexpr std::size_t kBlockTextMax = 90;

// The lines of one message, in order: at most 400 of at most 255 characters.
constexpr std::size_t kMaxLines = 400;
struct LineTable {
  std::vector<std::string> lines;
};

// The unit's state.
struct MessageBaseState {
  MessageRecord control;               // record 0 as last read (FreeBlockHead)
  std::vector<bool> handed_out;        // records given out for the message being stored
  std::vector<std::uint16_t> handed_list;  // the same records in a list, to clear them again
  std::uint32_t written_blocks = 0;    // full blocks written for that message (dots)
};
MessageBaseState& State();

// Reads record 0 into memory.
void ReadControlRecord();
std::uint16_t FreeBlockHead();

// Field access.
bool IsHeader(const MessageRecord& rec);
std::uint16_t Word(const MessageRecord& rec, std::size_t offset);
void SetWord(MessageRecord& rec, std::size_t offset, std::uint16_t value);
ShortDate HeaderDate(const MessageRecord& rec);

// What is plainly broken in the control record and the free list of the
// base as it is on disk now, or "" when nothing is: a free-list head past
// the end of the file, or a free list that comes back to a record it has
// passed (more free records than the file holds). A list that runs into the
// end of the file after good records is what a store stopped half-way
// leaves; AllocateBlock gives it up there, so it is not counted here.
// Reads the control record again (the caller holds the message-file lock).
std::string ControlRecordDamage();

// A new header: all zero but kind 1, sender, check byte, number (offset 5),
// today's date and the current hour and minute.
MessageRecord InitHeader(std::uint16_t sender, std::uint8_t check_byte, std::uint16_t number);

// The record number a new record gets: the free-list head, or (no free
// record, or a damaged list, which is then given up) the end of the file,
// which is extended at once by a copy of record 0. Only while a message is
// being stored (inside StoreMessageText's lock).
std::uint16_t AllocateBlock();
// The number AllocateBlock gives next, without taking it.
std::uint16_t PeekNextBlock();

// Number of records of `lines` stored: the header and the text blocks.
std::uint32_t RecordsNeeded(const LineTable& lines);

// Writes header and text blocks under the message-file lock and gives the
// header's record number. Writes a dot to the screen for the first and then
// every third full block, and one for the last block. When the base has no
// room for the message (16-bit record numbers), nothing is written and the
// program ends with the run-time's disk write error.
std::uint16_t StoreMessageText(MessageRecord header, const LineTable& lines);
// The same for a caller that already holds the message-file lock (and
// keeps it: the mailbox is linked under the same lock).
std::uint16_t StoreMessageTextLocked(MessageRecord header, const LineTable& lines);

// The number a new message of the subboard gets: the highest number given +
// 1 in 16-bit arithmetic. After 65535 the numbers start again at 1, never 0
// (a fresh subboard's first message is 1, so 0 is never a message's
// number); from there a number that a listed message still carries is
// passed over, so that numbers stay unique on the subboard.
std::uint16_t NextMessageNumber(const bbs::IndexRecord& index);

// Lists header h, numbered `number`, as the subboard's newest message when
// the subboard holds at most 479: the count goes up by one and the highest
// number becomes `number`. False, and the index unchanged, when the subboard
// is full.
bool AddToSubboard(bbs::IndexRecord& index, std::uint16_t h, std::uint16_t number);

// Links header h at the end of the user's mailbox (the caller holds the user
// file's lock and the message file's, and writes the user record back). The
// header that `last` names gets h at offset 5 when it is a header at the
// end of a chain; otherwise the chain is walked from `first` to its real
// end; a mailbox without any good header starts anew with h.
void AppendToMailbox(bbs::UserRecord& user, std::uint16_t h);

// The lines of the message whose header is h. Stops when the listing is
// aborted, after 400 lines (the rest is dropped), and at a chain that leaves
// the file or comes back to a record already read. A partial line after the
// last block is dropped.
LineTable LoadMessageText(std::uint16_t h);

// Keeps a walk along a chain of records finite: a record may be visited
// once, and only when it lies inside the file, so a walk takes at most as
// many steps as the file has records.
struct ChainGuard {
  std::vector<bool> seen;  // one entry per record of the file
};
ChainGuard NewChainGuard();
// True when record n lies inside the file and was not visited before; marks
// it visited.
bool Visit(ChainGuard& guard, std::uint16_t n);

}  // namespace mail::message_base
