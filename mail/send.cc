#include "mail/send.h"

#include <unistd.h>

#include <cstdio>
#include <span>
#include <string>

#include "mail/bbs_files.h"
#include "mail/line_codec.h"
#include "mail/options.h"
#include "mail/terminal_output.h"
#include "platform/cp437.h"
#include "platform/files.h"

namespace mail {
namespace send {
namespace {

using message_base::LineTable;
using message_base::MessageRecord;

// Standard input by line, with the same line rules as platform::TextReader:
// lines end at LF, a CR before it is dropped, a last line without a line end
// is still a line.
bool ReadStdinLine(std::string* line) {
  line->clear();
  int c = std::getc(stdin);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line->push_back(static_cast<char>(c));
    c = std::getc(stdin);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool StdinAtEof() {
  const int c = std::getc(stdin);
  if (c == EOF) return true;
  std::ungetc(c, stdin);
  return false;
}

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
  // Text typed at a terminal arrives as UTF-8; a file or a pipe brings the
  // code page 437 bytes the base stores.
  const bool typed = from_stdin && ::isatty(STDIN_FILENO) != 0;
  std::string line;
  auto& lines = loaded.table.lines;
  while (lines.size() < message_base::kMaxLines &&
         (from_stdin ? ReadStdinLine(&line) : file.ReadLine(&line))) {
    if (typed && platform::IsValidUtf8(line)) line = platform::Utf8ToCp437(line);
    if (line.size() > line_codec::kMaxLineLength) line.resize(line_codec::kMaxLineLength);
    lines.push_back(line);
  }
  if (lines.size() >= message_base::kMaxLines && !(from_stdin ? StdinAtEof() : file.AtEof())) {
    term::WriteText(" Warning: file truncated");
    loaded.status = kTruncated;
  }
  if (!from_stdin) file.Close();
  term::NewLine();
  return loaded;
}

std::uint16_t SendToSubboard(const LineTable& lines, int n) {
  const bbs::IndexRecord index = bbs::ReadIndex(n);
  if (bbs::IndexMessageCount(index) >= bbs::kIndexMaxMessages) {
    term::WriteLine("Subboard full!");
    return 0;
  }
  term::WriteText("Saving");
  const std::uint16_t h = message_base::StoreMessageText(
      NewHeader(static_cast<std::uint16_t>(bbs::IndexHighestNumber(index) + 1)), lines);
  term::NewLine();

  // The number is given under the index lock: two senders at once would
  // otherwise both take the highest number + 1 read before either listed its
  // message. The header gets that number before the index names it.
  bbs::LockFile(bbs::kIndexFile);
  bbs::IndexRecord current = bbs::ReadIndex(n);
  const std::uint16_t number = message_base::AddToSubboard(current, h);
  if (number == 0) {
    bbs::UnlockFile(bbs::kIndexFile);
    term::WriteLine("Subboard full!");
    return 0;
  }
  bbs::LockFile(bbs::kMessageFile);
  MessageRecord header = bbs::ReadMessageRecord(h);
  message_base::SetWord(header, message_base::kHeaderNumberOrNext, number);
  bbs::WriteMessageRecord(h, header);
  bbs::UnlockFile(bbs::kMessageFile);
  bbs::WriteIndex(n, current);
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
  const std::uint16_t h = message_base::StoreMessageText(NewHeader(0), lines);

  bbs::LockFile(bbs::kUserFile);
  bbs::UserRecord user = bbs::ReadUser(found.number);
  message_base::AppendToMailbox(user, h);
  bbs::WriteUser(found.number, user);
  bbs::UnlockFile(bbs::kUserFile);
  return h;
}

}  // namespace send

void SendMail() {
  const options::MailOptions& opt = options::Options();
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
