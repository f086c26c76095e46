// The R command: lists the messages of a subboard or a mailbox whose date
// lies in the window of the command line, each as a header block followed by
// its text, to standard output or the -n file.
//
// Reading changes nothing in the message base except stale reply
// references, which the header display clears; read counters stay as they
// are. A damaged base never stops the listing for ever: a record named as a
// header that is not one gives "Error in Message Header!", and every chain
// walk is bounded by the number of records of the file.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "mail/message_base.h"

namespace mail {

// Carries out the R command.
void ReadMail();

namespace read {

struct CachedName {
  std::string name;
  std::uint8_t check_byte = 0;
};

// The unit's state.
struct ReadState {
  bool cache_decided = false;  // the cache is switched on or off at its first use
  bool cache_on = false;
  std::map<std::uint16_t, CachedName> SenderNameCache;  // by user record number; never emptied
};
ReadState& State();

// Whether the date lies in the window BeginDate..EndDate, both included.
bool InWindow(bytes::ShortDate date);

// The name and check byte of user u, read once per run.
CachedName GetUserName(std::uint16_t u);

// The header block of the message whose header is record h.
void ShowHeader(std::uint16_t h);
// Its text lines, then an empty line.
void ShowMessageText(std::uint16_t h);

}  // namespace read
}  // namespace mail
