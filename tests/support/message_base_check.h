// A checker of a BBS message base as korval and the BBS leave it on disk:
// walks every subboard's list, every mailbox chain, every message's chain of
// text blocks and the free list of MESSAGE.BBS, and reports what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit_test {

struct BaseCheck {
  std::vector<std::string> problems;  // empty when the base is consistent
  std::size_t records = 0;            // whole 96-byte records of MESSAGE.BBS
  std::size_t partial_bytes = 0;      // bytes after the last whole record
  std::size_t messages = 0;           // headers listed on a subboard or in a mailbox
  std::size_t reachable = 0;          // records of those messages (headers and blocks)
  std::size_t free = 0;               // records on the free list
  std::size_t orphans = 0;            // records other than 0 neither reachable nor free
  // The free list ends in a number at or past the end of the file instead of
  // 0. korval gives such a list up at that point and extends the file, so
  // it is not a problem; a message stored while it was killed leaves it.
  bool free_list_leaves_file = false;
  std::vector<std::uint16_t> headers;  // the listed headers, subboards first, in list order
};

// The bytes of MESSAGE.BBS, INDEX.BBS and USER.BBS. Problems: a subboard
// that lists more than 480 messages, a list entry, mailbox link or block
// link that leaves the file or names a record of the wrong kind, a record
// that belongs to two messages (or twice to one: a loop), a text block
// longer than 90 bytes, a loop in the free list and a free record that
// belongs to a message.
BaseCheck CheckMessageBase(const std::string& message_bbs, const std::string& index_bbs,
                           const std::string& user_bbs);

// Problems as one text, for a test's failure message.
std::string Describe(const BaseCheck& check);

}  // namespace kit_test
