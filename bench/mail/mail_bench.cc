// Sends N messages of 20 lines to one mailbox, then lists the mailbox, and
// compares the cost per message of each with writing the same records with
// one write per record, measured in the same run, in slices between the
// sends. Goals: a send at most 5 times, a listing at most 2 times the raw
// writes.
//
// Sending must cost the same for the last message as for the first (the
// mailbox is appended to through its last-message field, never walked), and
// listing must be linear in the size of the mailbox.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/support/bench_support.h"
#include "mail/bbs_files.h"
#include "mail/message_base.h"
#include "mail/options.h"
#include "mail/read.h"
#include "mail/send.h"
#include "mail/terminal_output.h"
#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using bench::PutText;
using bench::PutWord;

void WriteFile(const std::string& path, const std::string& bytes) {
  platform::File f;
  if (f.Create(path) != 0 || f.Write(bytes.data(), bytes.size()) != 0) {
    std::fprintf(stderr, "mail_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// CONFIG.BBS, SYSTEM.BBS, USER.BBS (SYSOP and ABE TOLLO), INDEX.BBS and
// MESSAGE.BBS with record 0 only.
void MakeBbs(const std::string& dir) {
  std::string config(1404, '\0');
  PutWord(config, 130, 1);
  PutWord(config, 132, 1);
  PutWord(config, 846, 162);
  WriteFile(dir + "CONFIG.BBS", config);
  WriteFile(dir + "SYSTEM.BBS", std::string(336, '\0'));
  std::string users(176 * 3, '\0');
  PutText(users, 176, "SYSOP");
  PutText(users, 352, "ABE TOLLO");
  PutWord(users, 176 + 172, 2);
  WriteFile(dir + "USER.BBS", users);
  WriteFile(dir + "INDEX.BBS", std::string(1024 * 25, '\0'));
  WriteFile(dir + "MESSAGE.BBS", std::string(96, '\0'));
}

// Lists the mailbox into `path`; gives the time taken.
double ListMailbox(const std::string& path) {
  mail::options::Options().MailFileName = path;
  mail::term::CaptureForTests(nullptr, false, 1);
  const Clock::time_point t0 = Clock::now();
  mail::ReadMail();
  mail::term::CloseListing();
  return Seconds(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 10000;
  if (messages < 10 || messages > 12000) {
    std::fprintf(stderr, "mail_bench: 10 to 12000 messages (the base holds 65536 records)\n");
    return 2;
  }
  const std::filesystem::path tmp = bench::MakeScratch("mail_bench");
  const std::string dir = tmp.string() + "/";
  MakeBbs(dir);
  if (mail::bbs::TryOpenBbsFiles(mail::bbs::kAllBbsFiles, dir) != mail::bbs::OpenStatus::kOk) {
    std::fprintf(stderr, "mail_bench: cannot open the BBS files in %s\n", dir.c_str());
    return 1;
  }
  mail::term::StartTerminal(false);
  std::string screen;
  mail::term::CaptureForTests(&screen, false, 1);
  mail::options::MailOptions& o = mail::options::Options();
  o.ForwardText = "KORVAL 1.2";
  o.SubjectText = "Benchmark";
  o.SenderNumber = 1;
  o.Sender = mail::bbs::ReadUser(1);
  o.BeginDate = {87, 1, 1};
  o.EndDate = mail::options::Today();
  o.MailAddress = "ABE TOLLO";

  mail::message_base::LineTable text;
  for (int i = 0; i < 20; ++i) text.lines.push_back("line " + std::to_string(100 + i) + " of text");
  const std::uint32_t records_per_message = mail::message_base::RecordsNeeded(text);

  // The raw anchor: the same records, each written at its place (a seek and
  // one write), a slice of it after each tenth of the sends, so that a busy
  // moment of a shared machine falls on both alike.
  platform::File raw;
  if (raw.Create(dir + "RAW.BBS") != 0) return 1;
  std::vector<std::uint8_t> record(96, 0x41);
  std::int64_t raw_records = 0;
  double raw_total = 0;
  std::vector<double> slice_ratios;  // send / raw of each slice
  double slice_send = 0;
  auto write_raw = [&](int count) {
    const Clock::time_point r0 = Clock::now();
    for (int m = 0; m < count; ++m) {
      for (std::uint32_t r = 0; r < records_per_message; ++r) {
        if (raw.WriteRecord(raw_records++, 96, record.data()) != 0) std::exit(1);
      }
    }
    const double t = Seconds(Clock::now() - r0);
    raw_total += t;
    slice_ratios.push_back(slice_send / t);
    slice_send = 0;
  };

  const int slice = messages / 10;
  double send_total = 0, send_first = 0, send_last = 0, list_half = 0;
  for (int m = 0; m < messages; ++m) {
    if (m % slice == 0 && m > 0) write_raw(slice);
    const Clock::time_point t0 = Clock::now();
    mail::send::SendToMailbox(text, o.MailAddress);
    const double t = Seconds(Clock::now() - t0);
    screen.clear();
    send_total += t;
    slice_send += t;
    if (m < slice) send_first += t;
    if (m >= messages - slice) send_last += t;
    if (m + 1 == messages / 2) {
      list_half = ListMailbox(dir + "HALF.TXT");
      mail::term::CaptureForTests(&screen, false, 1);
    }
  }
  write_raw(messages - 9 * slice);
  const double list_total = ListMailbox(dir + "LISTING.TXT");
  mail::bbs::CloseBbsFiles();
  raw.Close();

  const double per_send = send_total / messages;
  const double per_list = list_total / messages;
  const double per_raw = raw_total / messages;
  std::printf("messages: %d of 20 lines, %u records each\n", messages, records_per_message);
  std::printf("raw write, one write per record: %8.2f us/message\n", per_raw * 1e6);
  const double send_ratio = bench::Median(slice_ratios);
  std::printf("send:                            %8.2f us/message  ratio to raw %.2f  goal <= 5: %s\n",
              per_send * 1e6, send_ratio, send_ratio <= 5 ? "met" : "NOT met");
  std::printf("  (send ratio: the median of the %zu slices' send / raw; of the totals %.2f)\n",
              slice_ratios.size(), per_send / per_raw);
  std::printf("list:                            %8.2f us/message  ratio to raw %.2f  goal <= 2: %s\n",
              per_list * 1e6, per_list / per_raw, per_list / per_raw <= 2 ? "met" : "NOT met");
  std::printf("send, last tenth / first tenth:  ratio %.2f\n", send_last / send_first);
  std::printf("list per message, %d / %d messages: ratio %.2f\n", messages, messages / 2,
              per_list / (list_half / (messages / 2)));
  std::filesystem::remove_all(tmp);
  return 0;
}
