/*
 * Checks a message base held in memory by finding out what reaches each record of MESSAGE.BBS.
 * Subboard lists are walked first, then the users' mailbox chains, and both claim records in
 * Walker's owner table; the free list is then compared with those claims, and what neither claimed
 * nor listed as free is an orphan. The passes must stay in that order, since each relies on the
 * marks left by the earlier ones. Problems are collected in the BaseCheck and the walk goes on
 * where it can. The input is only read.
 */
#include "tools/bbscheck/base_check.h"

#include <algorithm>

namespace bbscheck {
namespace {

constexpr std::size_t kRecord = 96;
constexpr std::size_t kIndexRecord = 1024;
constexpr std::size_t kUserRecord = 176;
// Record links are 16-bit words, so 65535 is the highest record a link can name.
constexpr std::size_t kMaxRecords = 65536;
constexpr std::size_t kMaxSubboardRecords = 25;  // 0 and A..X
constexpr std::size_t kMaxUsers = 65536;
// The entries are words starting at offset 33 of an index record; entry 480 takes bytes 991 and
// 992, still inside the 1024.
constexpr std::size_t kMaxListed = 480;
// The length byte of a text block is at offset 5, so 90 bytes of text run exactly to the end of
// the 96-byte record.
constexpr std::size_t kBlockTextMax = 90;
constexpr std::size_t kSubjectMax = 40;
constexpr std::size_t kRefTextMax = 25;
constexpr std::size_t kUserNameMax = 25;

// Reading past the end gives 0 instead of failing. As 0 also ends a chain, a walk over short data
// stops by itself.
std::uint8_t ByteAt(const std::string& bytes, std::size_t offset) {
  return offset < bytes.size() ? static_cast<std::uint8_t>(bytes[offset]) : 0;
}

std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(ByteAt(bytes, offset) | (ByteAt(bytes, offset + 1) << 8));
}

// The length byte is limited both to `max` and to the bytes that remain. The early return is
// needed because substr throws when its start lies past the end.
std::string TextAt(const std::string& bytes, std::size_t offset, std::size_t max) {
  const std::size_t length = std::min<std::size_t>(ByteAt(bytes, offset), max);
  if (offset + 1 >= bytes.size()) return {};
  return bytes.substr(offset + 1, std::min(length, bytes.size() - offset - 1));
}

// Built by appending: a text put in front of the short string makes GCC 12
// at -O3 warn about an overlapping copy that cannot happen.
std::string Two(unsigned n) {
  // Pads to two digits but does not cut: 7 gives "07", and a damaged value of 130 stays "130".
  std::string text(n < 10 ? 1 : 0, '0');
  text += std::to_string(n);
  return text;
}

// Subboard 1 gives A and 24 gives X; subboard 0 comes out as "@".
std::string SubboardName(std::size_t s) {
  return "subboard " + std::string(1, static_cast<char>('@' + s));
}

// The state shared by the passes. It holds references, so the two byte strings and the BaseCheck
// must outlive it. The methods that take a record number expect one that passed InFile, because
// `owner` is indexed without a check.
struct Walker {
  const std::string& base;
  const std::string& users;
  BaseCheck& check;
  std::vector<int> owner;  // per record: -1 none, else the header that owns it
  bool with_listing = true;  // fill check.listing

  // Record 0 is the control record and also the end mark of a chain, so it is never a valid
  // target.
  bool InFile(std::uint16_t n) const { return n != 0 && n < check.records; }
  std::size_t At(std::uint16_t n) const { return static_cast<std::size_t>(n) * kRecord; }
  // The byte at offset 4 tells the two kinds of record apart: nonzero for a header, 0 for a text
  // block.
  bool IsHeader(std::uint16_t n) const { return ByteAt(base, At(n) + 4) != 0; }

  void Problem(Finding kind, const std::string& what) { check.problems.push_back({kind, what}); }

  std::string UserNameOf(std::size_t u) const {
    if (u == 0 || u >= users.size() / kUserRecord) return "<deleted user>";
    return TextAt(users, u * kUserRecord, kUserNameMax);
  }

  // The sender as a listing shows it: gone when the record is past the
  // file or has passed to someone else since.
  std::string SenderOf(std::uint16_t h) const {
    const std::uint16_t sender = WordAt(base, At(h) + 7);
    if (sender == 0 || sender >= users.size() / kUserRecord) return "<deleted user>";
    // A user number alone is not enough, as the record may have been given to another user: byte
    // 50 of the user record must equal the copy in byte 9 of the header. A mismatch only changes
    // the listed name and is not reported as a problem.
    if (ByteAt(users, sender * kUserRecord + 50) != ByteAt(base, At(h) + 9)) return "<deleted user>";
    return UserNameOf(sender);
  }

  // Takes record n for header h; false (and a problem) when it is taken.
  bool Take(std::uint16_t n, std::uint16_t h, const std::string& where) {
    // The first claim stands; a later one is reported and changes neither the owner nor the count.
    // A header is its own owner, so finding h here means that the message's own chain came back.
    if (owner[n] >= 0) {
      const std::string whose = owner[n] == h ? "this message (the chain loops)"
                                              : "the message at record " + std::to_string(owner[n]);
      Problem(Finding::kReachedTwice, where + ": record " + std::to_string(n) + " is reached twice, already in " + whose);
      return false;
    }
    owner[n] = h;
    ++check.reachable;
    return true;
  }

  void CheckHeaderFields(std::uint16_t h, const std::string& where) {
    const std::size_t at = At(h);
    // All bad fields of one header go into a single finding. Hour 25 and minute 5 give "time
    // 25:05", followed by any others after a comma.
    std::vector<std::string> wrong;
    const unsigned hour = ByteAt(base, at + 10), minute = ByteAt(base, at + 11);
    const unsigned month = ByteAt(base, at + 13), day = ByteAt(base, at + 14);
    if (hour > 23 || minute > 59) wrong.push_back("time " + std::to_string(hour) + ":" + Two(minute));
    if (month < 1 || month > 12 || day < 1 || day > 31) {
      wrong.push_back("date " + std::to_string(month) + "-" + Two(day) + "-" + Two(ByteAt(base, at + 12)));
    }
    if (ByteAt(base, at + 18) > kRefTextMax) wrong.push_back("text length " + std::to_string(ByteAt(base, at + 18)));
    if (ByteAt(base, at + 44) > kSubjectMax) wrong.push_back("subject length " + std::to_string(ByteAt(base, at + 44)));
    if (wrong.empty()) return;
    std::string text = where + ": header at record " + std::to_string(h) + " does not parse:";
    for (std::size_t i = 0; i < wrong.size(); ++i) text += (i == 0 ? " " : ", ") + wrong[i];
    Problem(Finding::kBadHeader, text);
  }

  // A listed header and its chain of text blocks.
  void Message(std::uint16_t h, const std::string& where, std::uint16_t number) {
    // Claiming the header comes first, so a message listed twice is counted, checked and listed
    // once. Callers have already made sure that h is in the file and is a header.
    if (!Take(h, h, where)) return;
    ++check.messages;
    check.headers.push_back(h);
    CheckHeaderFields(h, where);
    // Named only when something is wrong: most messages need no text.
    auto at_text = [&] { return where + ", message at record " + std::to_string(h); };
    std::size_t blocks = 0;
    // The first word of a record links to the next block. The loop must end, because each round
    // either breaks or claims a record that was free of an owner.
    for (std::uint16_t b = WordAt(base, At(h)); b != 0;) {
      if (!InFile(b)) {
        Problem(Finding::kLinkOutsideFile, at_text() + ": text block link " + std::to_string(b) + " is outside MESSAGE.BBS");
        break;
      }
      // The header found here is not claimed, so its own list entry or mailbox can still take it.
      if (IsHeader(b)) {
        Problem(Finding::kNotATextBlock,
                at_text() + ": text block link " + std::to_string(b) + " names a header; the text ends early");
        break;
      }
      // Called only for the finding it adds, which tells a loop in this chain from a block shared
      // with another message.
      if (owner[b] >= 0) {
        (void)Take(b, h, at_text());
        break;
      }
      (void)Take(b, h, where);
      ++blocks;
      ++check.text_records;
      // A bad length does not end the walk, since the link to the next block does not depend on
      // it.
      if (ByteAt(base, At(b) + 5) > kBlockTextMax) {
        Problem(Finding::kBadHeader, at_text() + ": text block " + std::to_string(b) + " holds " +
                                         std::to_string(ByteAt(base, At(b) + 5)) + " bytes, more than 90");
      }
      b = WordAt(base, At(b));
    }
    if (!with_listing) return;
    MessageEntry entry;
    entry.where = where;
    entry.record = h;
    entry.number = number;
    entry.sender = SenderOf(h);
    const std::size_t a = At(h);
    entry.date = std::to_string(ByteAt(base, a + 13)) + "-" + Two(ByteAt(base, a + 14)) + "-" +
                 Two(ByteAt(base, a + 12)) + " " + Two(ByteAt(base, a + 10)) + ":" + Two(ByteAt(base, a + 11));
    entry.text_records = blocks;
    check.listing.push_back(std::move(entry));
  }
};

}  // namespace

// Any kind not named here counts as damage beyond an interrupted store, and so would a newly added
// kind until it is listed.
bool LeftByInterruptedStore(Finding kind) {
  return kind == Finding::kOrphaned || kind == Finding::kFreeListLeavesFile ||
         kind == Finding::kMailboxMismatch || kind == Finding::kPartialRecord;
}

BaseCheck CheckMessageBase(const std::string& message_bbs, const std::string& index_bbs,
                           const std::string& user_bbs, bool with_listing) {
  BaseCheck check;
  // A file of 1000 bytes has 10 whole records and 40 bytes left over. At the record limit or
  // above, the extra bytes are not counted as a partial record.
  check.records = std::min<std::size_t>(message_bbs.size() / kRecord, kMaxRecords);
  check.partial_bytes = message_bbs.size() < kMaxRecords * kRecord ? message_bbs.size() % kRecord : 0;
  Walker w{message_bbs, user_bbs, check, std::vector<int>(check.records, -1), with_listing};
  if (check.partial_bytes != 0) {
    w.Problem(Finding::kPartialRecord,
              "MESSAGE.BBS: " + std::to_string(check.partial_bytes) + " bytes after the last whole record");
  }

  const std::size_t index_records = std::min(index_bbs.size() / kIndexRecord, kMaxSubboardRecords);
  for (std::size_t s = 0; s < index_records; ++s) {
    const std::size_t at = s * kIndexRecord;
    const std::size_t count = WordAt(index_bbs, at + 29);
    // A subboard the board has set up: a name, or messages listed.
    if (s > 0 && (ByteAt(index_bbs, at + 1) != 0 || count != 0)) ++check.subboards;
    const std::string where = SubboardName(s);
    // The list is not walked at all, so its messages turn up as orphans below unless something
    // else reaches them.
    if (count > kMaxListed) {
      w.Problem(Finding::kCountTooLarge, where + ": lists " + std::to_string(count) + " messages, more than 480");
      continue;
    }
    for (std::size_t i = 1; i <= count; ++i) {
      const std::uint16_t h = WordAt(index_bbs, at + 31 + 2 * i);
      const std::string entry = where + ": entry " + std::to_string(i) + " names record " + std::to_string(h);
      if (h == 0) {
        // Counted, but in the control record's place.
        w.Problem(Finding::kNotAHeader, entry + ", the control record");
      } else if (!w.InFile(h)) {
        w.Problem(Finding::kLinkOutsideFile, entry + ", outside MESSAGE.BBS");
      } else if (!w.IsHeader(h)) {
        w.Problem(Finding::kNotAHeader, entry + ", which is not a header");
      } else {
        // For a listed message the word at offset 5 is passed on as its number; in a mailbox the
        // same word links to the next message, which is why the mailbox walk passes 0.
        w.Message(h, where, WordAt(message_bbs, w.At(h) + 5));
      }
    }
  }

  const std::size_t user_records = std::min(user_bbs.size() / kUserRecord, kMaxUsers);
  check.mailboxes = user_records > 1 ? user_records - 1 : 0;
  for (std::size_t u = 1; u < user_records; ++u) {
    const std::uint16_t first = WordAt(user_bbs, u * kUserRecord + 108);
    // No first message means an empty mailbox; its last link is then not looked at.
    if (first == 0) continue;
    const std::uint16_t last = WordAt(user_bbs, u * kUserRecord + 110);
    const std::string where = "mailbox of user " + std::to_string(u) + " (" + w.UserNameOf(u) + ")";
    std::uint16_t walked_last = 0;
    // Cleared when the chain breaks off. The true end is then unknown, and comparing it with the
    // stored last link would add a misleading second finding.
    bool whole = true;
    for (std::uint16_t h = first; h != 0;) {
      const std::string link = where + ": link " + std::to_string(h);
      if (!w.InFile(h)) {
        w.Problem(Finding::kLinkOutsideFile, link + " is outside MESSAGE.BBS");
        whole = false;
        break;
      }
      if (!w.IsHeader(h)) {
        w.Problem(Finding::kNotAHeader, link + " names a text block; the chain ends early");
        whole = false;
        break;
      }
      // Must be tested before calling Message, which returns quietly for a taken header; without
      // the break here a looping chain would be followed forever.
      if (w.owner[h] >= 0) {
        w.Problem(Finding::kReachedTwice,
                  where + ": header " + std::to_string(h) + " is reached twice, already listed or the chain loops");
        whole = false;
        break;
      }
      w.Message(h, where, 0);
      walked_last = h;
      h = WordAt(message_bbs, w.At(h) + 5);
    }
    if (whole && last != walked_last) {
      w.Problem(Finding::kMailboxMismatch, where + ": last message is record " + std::to_string(last) +
                                               ", the chain ends at record " + std::to_string(walked_last));
    }
  }

  // The free list starts at the first word of the control record and goes on through the first
  // word of each free record. Marks are kept apart from `owner`, so a record can be seen to be in
  // both.
  std::vector<bool> free(check.records, false);
  for (std::uint16_t n = check.records > 0 ? WordAt(message_bbs, 0) : 0; n != 0;) {
    if (n >= check.records) {
      // The rest of the list cannot be followed, so free records behind the bad link are reported
      // as orphans below.
      check.free_list_leaves_file = true;
      w.Problem(Finding::kFreeListLeavesFile, "free list: link " + std::to_string(n) + " is outside MESSAGE.BBS");
      break;
    }
    if (free[n]) {
      w.Problem(Finding::kFreeListLoops, "free list: comes back to record " + std::to_string(n));
      break;
    }
    // Reported, but the walk goes on: the record is still marked and counted as free, and its
    // first word is followed as the next link.
    if (w.owner[n] >= 0) {
      w.Problem(Finding::kFreeInMessage, "free list: record " + std::to_string(n) +
                                             " is also in the message at record " + std::to_string(w.owner[n]));
    }
    free[n] = true;
    ++check.free;
    n = WordAt(message_bbs, w.At(n));
  }

  // Orphans, one finding per run of them.
  for (std::size_t n = 1; n < check.records;) {
    if (w.owner[n] >= 0 || free[n]) {
      ++n;
      continue;
    }
    // Extends over neighbours that are also unreached: records 7, 8 and 9 add 3 to the orphans and
    // give one finding, "records 7-9". The scan began at 1 because the control record belongs to
    // no message.
    std::size_t end = n;
    while (end + 1 < check.records && w.owner[end + 1] < 0 && !free[end + 1]) ++end;
    check.orphans += end - n + 1;
    const std::string span = end == n ? "record " + std::to_string(n)
                                      : "records " + std::to_string(n) + "-" + std::to_string(end);
    w.Problem(Finding::kOrphaned, span + (end == n ? " is" : " are") + " reachable from nothing (orphaned)");
    n = end + 1;
  }
  return check;
}

bool HasDamageBeyondInterruptedStore(const BaseCheck& check) {
  // One finding of another kind is enough; with no problems at all the answer is false.
  return std::any_of(check.problems.begin(), check.problems.end(),
                     [](const Problem& p) { return !LeftByInterruptedStore(p.kind); });
}

std::string Summary(const BaseCheck& check) {
  return std::to_string(check.subboards) + " subboards, " + std::to_string(check.mailboxes) + " mailboxes, " +
         std::to_string(check.messages) + " messages, " + std::to_string(check.text_records) + " text records, " +
         std::to_string(check.free) + " free records, " + std::to_string(check.orphans) + " orphaned records, " +
         std::to_string(check.problems.size()) + " problems found";
}

std::string Describe(const BaseCheck& check) {
  std::string text = Summary(check);
  // Findings appear in the order of the passes: partial record, subboards, mailboxes, free list,
  // orphans.
  for (const Problem& p : check.problems) text += "\n  " + p.text;
  return text;
}

}  // namespace bbscheck
