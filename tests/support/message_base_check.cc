/*
 * Follows the lists held in the bytes of three files and notes in one table, shared by the walks,
 * which message owns each record. Subboards are walked first, then mailboxes, then the free list,
 * and last the records in none of them are counted. The free list must come after the others
 * because it is compared with the owners they set. A problem is noted and the check goes on with
 * what can still be followed.
 */
#include "tests/support/message_base_check.h"

#include <algorithm>

namespace kit_test {
namespace {

constexpr std::size_t kRecord = 96;
constexpr std::size_t kIndexRecord = 1024;
constexpr std::size_t kUserRecord = 176;
constexpr std::size_t kMaxListed = 480;

// Reading past the end gives 0, which is also the end of a chain, so a cut-off file stops a walk.
std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

struct Walker {
  const std::string& base;
  BaseCheck& check;
  std::vector<int> owner;  // per record: -1 none, else the header that owns it

  bool InFile(std::uint16_t n) const { return n != 0 && n < check.records; }
  // Reads without a range check, so InFile must have passed for n.
  bool IsHeader(std::uint16_t n) const { return base[n * kRecord + 4] != 0; }

  void Problem(const std::string& what) { check.problems.push_back(what); }

  // Takes record n for header h; false (and a problem) when it is taken.
  bool Take(std::uint16_t n, std::uint16_t h, const std::string& where) {
    // This also ends a chain that loops, since the second visit finds the record owned by the same
    // message.
    if (owner[n] >= 0) {
      Problem(where + ": record " + std::to_string(n) + " already belongs to message " +
              std::to_string(owner[n]));
      return false;
    }
    owner[n] = h;
    ++check.reachable;
    return true;
  }

  // A listed header and its chain of text blocks.
  void Message(std::uint16_t h, const std::string& where) {
    if (!Take(h, h, where)) return;
    ++check.messages;
    check.headers.push_back(h);
    for (std::uint16_t b = WordAt(base, h * kRecord); b != 0;) {
      const std::string at = where + ", message " + std::to_string(h);
      if (!InFile(b)) {
        Problem(at + ": block link " + std::to_string(b) + " leaves the file");
        return;
      }
      if (IsHeader(b)) {
        Problem(at + ": block link " + std::to_string(b) + " names a header");
        return;
      }
      if (static_cast<unsigned char>(base[b * kRecord + 5]) > 90) {
        Problem(at + ": block " + std::to_string(b) + " holds more than 90 bytes");
      }
      if (!Take(b, h, at)) return;
      b = WordAt(base, b * kRecord);
    }
  }
};

}  // namespace

BaseCheck CheckMessageBase(const std::string& message_bbs, const std::string& index_bbs,
                           const std::string& user_bbs) {
  BaseCheck check;
  // Links are 16 bits wide and can name no record past 65535. A file of 298 bytes gives 3 records
  // and 10 partial bytes.
  check.records = std::min<std::size_t>(message_bbs.size() / kRecord, 65536);
  check.partial_bytes = message_bbs.size() % kRecord;
  Walker w{message_bbs, check, std::vector<int>(check.records, -1)};

  for (std::size_t s = 0; s < index_bbs.size() / kIndexRecord; ++s) {
    const std::size_t at = s * kIndexRecord;
    const std::size_t count = WordAt(index_bbs, at + 29);
    const std::string where = "subboard " + std::to_string(s);
    if (count > kMaxListed) {
      w.Problem(where + " lists " + std::to_string(count) + " messages");
      continue;
    }
    for (std::size_t i = 1; i <= count; ++i) {
      // Entries count from 1: the first lies at byte 33 of the subboard's record and the 480th at
      // 991, inside the 1024.
      const std::uint16_t h = WordAt(index_bbs, at + 31 + 2 * i);
      if (!w.InFile(h) || !w.IsHeader(h)) {
        w.Problem(where + ": entry " + std::to_string(i) + " (" + std::to_string(h) + ") is no header");
        continue;
      }
      w.Message(h, where);
    }
  }

  for (std::size_t u = 1; u < user_bbs.size() / kUserRecord; ++u) {
    const std::string where = "mailbox of user " + std::to_string(u);
    for (std::uint16_t h = WordAt(user_bbs, u * kUserRecord + 108); h != 0;) {
      if (!w.InFile(h) || !w.IsHeader(h)) {
        w.Problem(where + ": link " + std::to_string(h) + " is no header");
        break;
      }
      // Message would report a taken header but could not stop this loop, so a ring of links has
      // to be caught here.
      if (w.owner[h] >= 0) {
        w.Problem(where + ": header " + std::to_string(h) + " is reached twice");
        break;
      }
      w.Message(h, where);
      h = WordAt(message_bbs, h * kRecord + 5);
    }
  }

  std::vector<bool> free(check.records, false);
  // The first word of record 0 is the head of the free list; no link names that record, so 0 can
  // mean the end of a list.
  for (std::uint16_t n = check.records > 0 ? WordAt(message_bbs, 0) : 0; n != 0;) {
    if (n >= check.records) {
      check.free_list_leaves_file = true;
      break;
    }
    if (free[n]) {
      w.Problem("free list comes back to record " + std::to_string(n));
      break;
    }
    // A free record that has an owner is noted without ending the walk, so the rest of the list is
    // still counted.
    if (w.owner[n] >= 0) {
      w.Problem("free record " + std::to_string(n) + " belongs to message " + std::to_string(w.owner[n]));
    }
    free[n] = true;
    ++check.free;
    n = WordAt(message_bbs, n * kRecord);
  }
  for (std::size_t n = 1; n < check.records; ++n) {
    if (w.owner[n] < 0 && !free[n]) ++check.orphans;
  }
  return check;
}

std::string Describe(const BaseCheck& check) {
  std::string text = std::to_string(check.records) + " records, " + std::to_string(check.messages) +
                     " messages, " + std::to_string(check.free) + " free, " + std::to_string(check.orphans) +
                     " orphaned";
  for (const std::string& p : check.problems) text += "\n  " + p;
  return text;
}

}  // namespace kit_test
