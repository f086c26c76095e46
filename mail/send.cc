#include "mail/send.h"

#include <span>
#include <string>

#include "mail/bbs_files.h"
#include "mail/io_error.h"
#include "mail/line_codec.h"
#include "mail/options.h"
#include "mail/terminal_output.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/startup.h"

namespace mail {
namespace send {
namespace {

using message_base::LineTable;
using message_base::MessageRecord;

// The header of a new message from the sender of the command line, with the
// forward-from text and the subject.
MessageRecord NewHeader(std::uint16_t number) {
  const options::MailOptions& opt = options::Options();
  MessageRecord header =
      message_base::InitHeader(opt.SenderNumber, bbs::UserCheckByte(opt.Sender), number);
  std::span<std::uint8_t> rec = header.bytes;
  bytes::PutText(rec, message_base::kHeaderRefText, message_base::kHeaderRefTextSize,
                 std::string_view(opt.ForwardText).substr(0, kForwardStoredWidth));
  bytes::PutText(rec, message_base::kHeaderSubject, message_base::kHeaderSubjectSize,
                 opt.SubjectText);
  return header;
}

// A line is kept to this many bytes before it is converted: 255 characters
// of up to four bytes each in UTF-8.
constexpr std::size_t kMaxRawLine = 4 * line_codec::kMaxLineLength;

// The largest length at most `limit` that does not cut a UTF-8 sequence of
// `line` in two (for other bytes: `limit` itself).
std::size_t CharacterBoundary(const std::string& line, std::size_t limit) {
  std::size_t end = limit;
  while (end > 0 && end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return end == 0 ? limit : end;
}

}  // namespace

LoadedText LoadInputText(std::string_view file_name) {
  LoadedText loaded;
  platform::TextReader file;
  const bool from_stdin = file_name.empty();
  if (!from_stdin && file.Open(file_name) != 0) {
    term::WriteLine("Input file not found");
    loaded.status = kNotFound;
    return loaded;
  }
  term::WriteText("Loading text...");
  term::FlushOutput();  // shown before the program waits for typed lines
  if (from_stdin) {
    // Standard input closed when the program started has nothing to give:
    // reading it fails as reading a closed handle does.
    int err = platform::StandardHandleWasClosed(0) ? platform::kDosInvalidHandle : 0;
    if (err == 0) err = file.OpenHandle(0);
    if (err != 0) FailIo(err, "");
  }
  // The text, a file or what comes on standard input, is converted from
  // UTF-8 when the whole of it reads so (platform::LinuxLinesToCp437); the
  // lines are cut to 255 characters after that, so a line is cut where its
  // characters, not its bytes, reach the limit.
  std::string line;
  auto& lines = loaded.table.lines;
  while (lines.size() < message_base::kMaxLines && file.ReadLine(&line)) {
    if (line.size() > kMaxRawLine) line.resize(CharacterBoundary(line, kMaxRawLine));
    lines.push_back(line);
  }
  platform::LinuxLinesToCp437(&lines);
  for (std::string& l : lines) {
    if (l.size() > line_codec::kMaxLineLength) l.resize(line_codec::kMaxLineLength);
  }
  if (file.error() != 0) FailIo(file.error(), file_name);
  // A line without end (TooLong) ends the text as 400 lines do.
  if (file.TooLong() || (lines.size() >= message_base::kMaxLines && !file.AtEof())) {
    term::WriteText(" Warning: file truncated");
    loaded.status = kTruncated;
  }
  file.Close();
  term::NewLine();
  return loaded;
}

std::uint16_t SendToSubboard(const LineTable& lines, int n) {
  // The whole send holds the index lock (and the message-file lock inside
  // it while the text is stored): the count and the highest number read here
  // are those the message is listed with, so a subboard that is full is
  // refused before anything is written, and two senders at once never give
  // out one number.
  bbs::LockFile(bbs::kIndexFile);
  bbs::IndexRecord index = bbs::ReadIndex(n);
  if (bbs::IndexMessageCount(index) >= bbs::kIndexMaxMessages) {
    bbs::UnlockFile(bbs::kIndexFile);
    term::WriteLine("Subboard full!");
    return 0;
  }
  const std::uint16_t number = message_base::NextMessageNumber(index);
  term::WriteText("Saving");
  const std::uint16_t h = message_base::StoreMessageText(NewHeader(number), lines);
  term::NewLine();
  (void)message_base::AddToSubboard(index, h, number);  // not full: checked above, under the lock
  bbs::WriteIndex(n, index);
  bbs::UnlockFile(bbs::kIndexFile);
  return h;
}

std::uint16_t SendToMailbox(const LineTable& lines, std::string_view name) {
  const bbs::FoundUser found = bbs::FindUser(name);
  if (found.number == 0) {
    term::WriteLine("User name \"" + std::string(name) + "\" not on file");
    return 0;
  }
  term::WriteText("Saving");
  // The user file's lock, then the message file's, as every mailbox update
  // takes them; both are held from the text to the link of the mailbox, so
  // a store takes each lock once. The message becomes reachable only with
  // the user record written last.
  bbs::LockFile(bbs::kUserFile);
  bbs::LockFile(bbs::kMessageFile);
  const std::uint16_t h = message_base::StoreMessageTextLocked(NewHeader(0), lines);
  bbs::UserRecord user = bbs::ReadUser(found.number);
  message_base::AppendToMailbox(user, h);
  bbs::UnlockFile(bbs::kMessageFile);
  bbs::WriteUser(found.number, user);
  bbs::UnlockFile(bbs::kUserFile);
  return h;
}

}  // namespace send

void SendMail() {
  const options::MailOptions& opt = options::Options();
  // A base whose free list is plainly broken would have a message written
  // over records in use: refused before anything is read or written.
  bbs::LockFile(bbs::kMessageFile);
  const std::string damage = message_base::ControlRecordDamage();
  bbs::UnlockFile(bbs::kMessageFile);
  if (!damage.empty()) {
    term::WriteLine("Message base damaged: " + damage + " - nothing stored; check it with bbscheck");
    term::FlushOutput();
    bbs::CloseBbsFiles();
    platform::Halt(1);
  }
  const send::LoadedText text = send::LoadInputText(opt.MailFileName);
  if (text.status == send::kNotFound) return;
  if (opt.MailAddress.size() == 1) {
    int n = static_cast<unsigned char>(opt.MailAddress[0]) - 64;
    if (n < 1 || n > 24) n = 1;
    send::SendToSubboard(text.table, n);
  } else {
    send::SendToMailbox(text.table, opt.MailAddress);
  }
}

}  // namespace mail
