/*
 * Lists messages that fall in the date window, from a subboard when the address is one character
 * and from a user's mailbox otherwise. A subboard is read through the entries of its index record,
 * a mailbox by following the link in each header. Both walks check a record for being a header,
 * filter it with InWindow and pass its number to ShowMessage, between StartListing and EndListing,
 * and stop once the terminal reports an abort. The one write to the message file happens when the
 * reference line of a header proves stale.
 */
#include "mail/read.h"

#include <span>
#include <string>

#include "mail/bbs_files.h"
#include "mail/options.h"
#include "mail/terminal_output.h"

namespace mail {
namespace read {
namespace {

namespace mb = message_base;
using mb::MessageRecord;

constexpr std::string_view kHeaderError = "Error in Message Header!";

std::string SubjectOf(const MessageRecord& rec) {
  return bytes::GetText(std::span<const std::uint8_t>(rec.bytes), mb::kHeaderSubject,
                        mb::kHeaderSubjectSize);
}

std::string RefTextOf(const MessageRecord& rec) {
  return bytes::GetText(std::span<const std::uint8_t>(rec.bytes), mb::kHeaderRefText,
                        mb::kHeaderRefTextSize);
}

// The header that a reply reference names, when it is one.
bool ReadReferencedHeader(std::uint16_t r, MessageRecord* out) {
  // Reference 0 stands for none, and a number past the file is refused before anything is read.
  // Callers may look at *out only after a true result.
  if (r == 0 || r >= bbs::MessageRecordCount()) return false;
  *out = bbs::ReadMessageRecord(r);
  return mb::IsHeader(*out);
}

// Clears a reply reference that no longer matches, in the header as it is
// now in the file, and only when it still holds the reference that was
// found stale.
void ClearStaleReference(std::uint16_t h, const MessageRecord& seen) {
  bbs::LockFile(bbs::kMessageFile);
  MessageRecord rec = bbs::ReadMessageRecord(h);
  // The caller's copy was read without the lock, so the header may have changed since. Kind,
  // record and check must all still match, or a newer reference would be wiped out.
  const bool unchanged = mb::IsHeader(rec) && rec.bytes[mb::kHeaderRefKind] == seen.bytes[mb::kHeaderRefKind] &&
                         mb::Word(rec, mb::kHeaderReplyRecord) == mb::Word(seen, mb::kHeaderReplyRecord) &&
                         mb::Word(rec, mb::kHeaderReplyCheck) == mb::Word(seen, mb::kHeaderReplyCheck);
  if (unchanged) {
    if (rec.bytes[mb::kHeaderRefKind] == mb::kReplyToSubboard) {
      rec.bytes[mb::kHeaderRefKind] = mb::kForwardedFrom;
      rec.bytes[mb::kHeaderRefText] = 0;  // empty text; the room after it keeps its bytes
    } else {
      // A mailbox reply keeps its kind and text. With the record number at 0, ShowReference
      // returns early next time and does not come back here.
      mb::SetWord(rec, mb::kHeaderReplyRecord, 0);
      mb::SetWord(rec, mb::kHeaderReplyCheck, 0);
    }
    bbs::WriteMessageRecord(h, rec);
  }
  bbs::UnlockFile(bbs::kMessageFile);
}

// The reference line of a header (offsets 18 and 88..92).
void ShowReference(std::uint16_t h, const MessageRecord& rec) {
  const std::string text = RefTextOf(rec);
  const std::uint8_t kind = rec.bytes[mb::kHeaderRefKind];
  if (text.empty() && kind == 0) return;
  const bool more = options::Options().MorePrompting;
  if (kind == mb::kForwardedFrom) {
    // Without -m a mailbox reply shows just its recipient and the reference is not followed, so a
    // stale one is found and cleared only in a listing with -m.
    term::WriteLine("Forwarded From: " + text);
  } else if (kind == mb::kRecipient || (kind == mb::kReplyToMailbox && !more)) {
    term::WriteLine("To: " + text);
  } else if (kind == mb::kReplyToMailbox) {
    const std::uint16_t r = mb::Word(rec, mb::kHeaderReplyRecord);
    if (r == 0) return;
    MessageRecord replied;
    // The record number alone does not prove the match, since another message may now be stored
    // there. The header found must also carry the time word saved with the reply.
    if (ReadReferencedHeader(r, &replied) &&
        mb::Word(replied, mb::kHeaderTimeWord) == mb::Word(rec, mb::kHeaderReplyCheck)) {
      const bytes::ShortDate date = mb::HeaderDate(replied);
      term::WriteText("Reply-To: ");
      term::WriteText("Your message of ");
      term::WriteDayName(date);
      term::WriteText(" ");
      term::WriteShortDate(date);
      term::NewLine();
      term::WriteText(" ");
    } else {
      ClearStaleReference(h, rec);
    }
  } else if (kind == mb::kReplyToSubboard) {
    MessageRecord replied;
    // Subboard replies are matched by this field instead of the time word. In a mailbox header the
    // same field is the link to the next message, as ListMailbox uses it.
    if (ReadReferencedHeader(mb::Word(rec, mb::kHeaderReplyRecord), &replied) &&
        mb::Word(replied, mb::kHeaderNumberOrNext) == mb::Word(rec, mb::kHeaderReplyCheck)) {
      term::WriteText("Reply-To: ");
      term::WriteText(GetUserName(mb::Word(replied, mb::kHeaderSender)).name);
      term::WriteText(", \"" + SubjectOf(replied) + "\"");
      term::NewLine();
      term::WriteText(" ");
    } else {
      ClearStaleReference(h, rec);
    }
  }
}

void ShowMessage(std::uint16_t h) {
  ShowHeader(h);
  ShowMessageText(h);
  term::NewLine();
}

void StartListing() {
  if (options::Options().MorePrompting) {
    term::StartPaging();
  } else {
    term::SetPagingOff(true);
    term::SetKeyChecksOff(true);
  }
}

void EndListing() {
  // Must take the same branch as StartListing, so MorePrompting may not change during a listing.
  if (options::Options().MorePrompting) {
    term::EndPaging();
  } else {
    term::SetPagingOff(false);
    term::SetKeyChecksOff(false);
  }
}

void ListSubboard(int n) {
  const bbs::IndexRecord index = bbs::ReadIndex(n);
  term::WriteText("Processing [");
  term::WriteText(std::string(1, static_cast<char>(n + 64)));
  term::WriteText("] ");
  term::WriteText(bbs::SubboardName(index));
  term::WriteLine(" ...");
  term::NewLine();
  StartListing();
  const int count = std::min<int>(bbs::IndexMessageCount(index), bbs::kIndexMaxMessages);
  for (int i = 1; i <= count && !term::Aborted(); ++i) {
    const std::uint16_t h = bbs::IndexEntry(index, i);
    const MessageRecord rec = bbs::ReadMessageRecord(h);
    // A bad entry costs one error line and the loop goes on, because index entries do not depend
    // on each other. In a mailbox a bad header ends the walk, as the next link would come from it.
    if (h == 0 || !mb::IsHeader(rec)) {
      term::WriteLine(kHeaderError);
    } else if (InWindow(mb::HeaderDate(rec))) {
      ShowMessage(h);
    }
  }
  EndListing();
}

void ListMailbox(const std::string& name) {
  const bbs::FoundUser found = bbs::FindUser(name);
  if (found.number == 0) {
    term::WriteLine("User name \"" + name + "\" not on file");
    return;
  }
  term::WriteText("Processing ");
  term::WriteText(bbs::UserName(found.record));
  term::WriteLine(" ...");
  term::NewLine();
  StartListing();
  mb::ChainGuard guard = mb::NewChainGuard();
  const std::uint32_t count = bbs::MessageRecordCount();
  for (std::uint16_t h = bbs::UserFirstMessage(found.record); h != 0 && !term::Aborted();) {
    // For a chain 5, 9, 5 the guard accepts 5 and 9 and refuses the second 5, so both messages are
    // listed once and the loop ends without an error line.
    if (!mb::Visit(guard, h)) {
      // Beyond the file: not a header. Seen before: the chain loops, and
      // every message on it has been listed.
      if (h >= count) term::WriteLine(kHeaderError);
      break;
    }
    const MessageRecord rec = bbs::ReadMessageRecord(h);
    if (!mb::IsHeader(rec)) {
      term::WriteLine(kHeaderError);
      break;  // its offset 5 is text, not a link
    }
    // A message outside the window is skipped, but its link is still followed, so the walk does
    // not rely on the chain being in date order.
    if (InWindow(mb::HeaderDate(rec))) ShowMessage(h);
    h = mb::Word(rec, mb::kHeaderNumberOrNext);
  }
  EndListing();
}

}  // namespace

ReadState& State() {
  static ReadState state;
  return state;
}

bool InWindow(bytes::ShortDate date) {
  const options::MailOptions& opt = options::Options();
  const std::int32_t day = term::DayIndex(date);
  // When the begin date lies after the end date no day passes both tests, and the listing shows no
  // messages.
  return day - term::DayIndex(opt.BeginDate) >= 0 && term::DayIndex(opt.EndDate) - day >= 0;
}

CachedName GetUserName(std::uint16_t u) {
  ReadState& st = State();
  if (!st.cache_decided) {
    // The cache needs no more memory than a run of korval has to spare.
    st.cache_on = true;
    st.cache_decided = true;
  }
  if (st.cache_on) {
    if (auto it = st.SenderNameCache.find(u); it != st.SenderNameCache.end()) return it->second;
  }
  const bbs::UserRecord user = bbs::ReadUser(u);
  CachedName entry{bbs::UserName(user), bbs::UserCheckByte(user)};
  if (st.cache_on) st.SenderNameCache.emplace(u, entry);
  return entry;
}

void ShowHeader(std::uint16_t h) {
  const MessageRecord rec = bbs::ReadMessageRecord(h);
  if (!mb::IsHeader(rec)) {
    term::WriteLine(kHeaderError);
    return;
  }
  const bytes::ShortDate date = mb::HeaderDate(rec);
  term::WriteText("Msg # ");
  term::WriteText("---");
  // The widths 6 + 3 + 24 put "Date:" after 33 columns, level with "Read:" below, which follows
  // "From: " (6) and a name padded to 27.
  term::WriteText(std::string(24, ' '));
  term::WriteText("Date: ");
  term::WriteDayName(date);
  term::WriteText(" ");
  term::WriteShortDate(date);
  term::WriteText(", ");
  term::WriteShortTime(rec.bytes[mb::kHeaderHour], rec.bytes[mb::kHeaderMinute]);
  term::NewLine();

  const std::uint16_t sender = mb::Word(rec, mb::kHeaderSender);
  std::string name(bbs::kDeletedUserName);
  if (sender != 0) {
    const CachedName who = GetUserName(sender);
    // A user record may have passed to someone else since the message was sent. The name is shown
    // only if the check byte agrees; otherwise, as for sender 0, the deleted-user name stays.
    if (who.check_byte == rec.bytes[mb::kHeaderCheckByte]) name = who.name;
  }
  term::WriteText("From: ");
  term::WritePadded(name, 27);
  term::WriteText("Read: ");
  term::WriteCount(rec.bytes.data() + mb::kHeaderReadCount);
  term::WriteText(" times");
  if (const int replies = rec.bytes[mb::kHeaderReplies]; replies != 0) {
    term::WriteText("  [");
    term::WriteNumber(replies, 0);
    term::WriteText(replies == 1 ? " Reply" : " Replies");
    term::WriteText(" Sent]");
  }
  term::NewLine();
  term::NewLine();

  // This may rewrite the header in the file, but rec is a separate copy, so the subject below
  // prints as it was read.
  ShowReference(h, rec);

  term::WriteText("Subject: ");
  term::WriteText(SubjectOf(rec));
  term::NewLine();
  term::NewLine();
}

void ShowMessageText(std::uint16_t h) {
  const mb::LineTable table = mb::LoadMessageText(h);
  for (const std::string& line : table.lines) {
    if (term::Aborted()) break;
    term::WriteLine(line);
  }
  term::NewLine();
}

}  // namespace read

void ReadMail() {
  const options::MailOptions& opt = options::Options();
  term::State().PageLength = term::kListingPageLength;
  term::OpenListing(opt.MailFileName);
  if (opt.MailAddress.size() == 1) {
    int n = static_cast<unsigned char>(opt.MailAddress[0]) - 64;
    // 'A' (65) gives 1 and 'X' (88) gives 24. '@' gives 0, which is let through, while 'Z' (26) or
    // a digit such as '7' (-9) falls back to subboard 1.
    if (n < 0 || n > 24) n = 1;
    read::ListSubboard(n);
  } else {
    read::ListMailbox(opt.MailAddress);
  }
}

}  // namespace mail
