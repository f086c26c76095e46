// The check of a BBS message base: MESSAGE.BBS with the subboard index
// (INDEX.BBS) and the mailboxes of the user file (USER.BBS) that lead into
// it, as korval and the BBS leave them on disk.
//
// Every subboard's list, every user's mailbox chain, every message's chain
// of text blocks and the free list are walked; each record is visited at
// most once per walk, so the check takes time in proportion to the files
// whatever their links say. Record numbers are 16-bit: only the first 65536
// records of MESSAGE.BBS can be reached, the first 25 index records name
// subboards (0, and A..X as 1..24) and user numbers are 16-bit too.
//
// Records of MESSAGE.BBS (96 bytes; the layouts korval writes):
//  record 0      offset 0, 2: first free record (0 = none); a free record
//                holds the next one in its first word
//  header        offset 0, 2: first text block; 4, 1: kind, non-zero;
//                5, 2: subboard message number, or the next header of the
//                mailbox; 7, 2: sender; 9, 1: sender's check byte;
//                10, 11: hour, minute; 12, 3: year, month, day;
//                18: text of at most 25; 44: subject of at most 40
//  text block    offset 0, 2: next block; 4, 1: 0; 5, 1: length <= 90
// INDEX.BBS record n (1024 bytes): 1, name; 29, 2: count <= 480; 31, 2:
// highest number; 33 + 2 (i - 1): entry i. USER.BBS record (176 bytes):
// 0, name; 50, check byte; 108, 2: first message; 110, 2: last message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bbscheck {

// What is wrong, one kind per finding.
enum class Finding {
  kLinkOutsideFile,    // a list entry, mailbox link, block link or free link past the end
  kNotAHeader,         // a list entry or mailbox link names a text block
  kNotATextBlock,      // a block link names a header: the text ends early
  kReachedTwice,       // a record that belongs to two messages, or twice to one (a loop)
  kCountTooLarge,      // a subboard that lists more than 480 messages
  kMailboxMismatch,    // the user record's last message is not where the chain ends
  kFreeInMessage,      // a free record that belongs to a message
  kFreeListLoops,      // the free list comes back to a record
  kFreeListLeavesFile, // the free list ends in a record past the end
  kOrphaned,           // records reachable from nothing (one finding per run of them)
  kBadHeader,          // a header or text block whose fields do not parse
  kPartialRecord,      // bytes after the last whole record
};

// The findings that korval's own store leaves when it is stopped half-way
// (killed, or the disk full): records written but not yet listed, a free
// list that runs into them, a mailbox whose last-message field is not yet
// written back, a record cut short. korval works on with all of them.
bool LeftByInterruptedStore(Finding kind);

struct Problem {
  Finding kind;
  std::string text;  // one line, without line end
};

// One message as -v lists it.
struct MessageEntry {
  std::string where;          // "subboard A" or "mailbox of ABE TOLLO"
  std::uint16_t record = 0;   // header record number
  std::uint16_t number = 0;   // subboard message number (0 for a mailbox)
  std::string sender;         // the sender's name, "<deleted user>" when gone
  std::string date;           // "03-15-26 10:30"
  std::size_t text_records = 0;
};

struct BaseCheck {
  std::vector<Problem> problems;  // empty when the base is consistent
  std::size_t records = 0;        // whole 96-byte records of MESSAGE.BBS (at most 65536)
  std::size_t partial_bytes = 0;  // bytes after the last whole record
  std::size_t subboards = 0;      // subboards A..X with a name or messages
  std::size_t mailboxes = 0;      // user records but record 0
  std::size_t messages = 0;       // headers listed on a subboard or in a mailbox
  std::size_t text_records = 0;   // text blocks of those messages
  std::size_t reachable = 0;      // records of those messages (headers and blocks)
  std::size_t free = 0;           // records on the free list
  std::size_t orphans = 0;        // records other than 0 neither reachable nor free
  bool free_list_leaves_file = false;
  std::vector<std::uint16_t> headers;  // the listed headers, subboards first, in list order
  std::vector<MessageEntry> listing;   // the same messages, for -v
};

// Checks the bytes of the three files (any bytes; nothing is trusted).
// with_listing false leaves `listing` empty (the -v list is not wanted).
BaseCheck CheckMessageBase(const std::string& message_bbs, const std::string& index_bbs,
                           const std::string& user_bbs, bool with_listing = true);

// True when any finding is not of a kind an interrupted store leaves.
bool HasDamageBeyondInterruptedStore(const BaseCheck& check);

// The summary line: "2 subboards, 5 mailboxes, 2 messages, 3 text records,
// 1 free records, 0 orphaned records, 0 problems found".
std::string Summary(const BaseCheck& check);

// Summary and problems as one text, for a test's failure message.
std::string Describe(const BaseCheck& check);

}  // namespace bbscheck
