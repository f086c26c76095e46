// The S command: stores a text, read from a file or standard input, as a new
// message in a subboard or in a user's mailbox.
//
// Screen output (standard error): "Loading text...", " Warning: file
// truncated" for a text of more than 400 lines, "Saving" and a dot for the
// first and every third full text block and for the last block, and the
// lines "Input file not found", "Subboard full!" and
// User name "<name>" not on file. A base whose free list is plainly broken
// (message_base::ControlRecordDamage) is refused first with
// "Message base damaged: <what> - nothing stored; check it with bbscheck"
// and exit code 1, nothing read or written.
#pragma once

#include <cstdint>
#include <string_view>

#include "mail/message_base.h"

namespace mail {

// Carries out the S command with the option values of the command line.
void SendMail();

namespace send {

constexpr std::size_t kForwardStoredWidth = 25;  // offset 18 holds 25 characters

enum LoadStatus { kLoaded = 0, kNotFound = 1, kTruncated = 2 };
struct LoadedText {
  message_base::LineTable table;
  LoadStatus status = kLoaded;
};

// Reads at most 400 lines of at most 255 characters (the rest of a longer
// line is skipped); an empty name reads standard input. A line that runs on
// without end (platform::kMaxSkippedLine) ends the text like a 401st line:
// " Warning: file truncated" and kTruncated. Standard input that was closed
// when the program started, and a failing read, end the program through
// the run-time's I/O error report.
LoadedText LoadInputText(std::string_view file_name);

// Subboard n (1..24). Gives the header's record number, 0 when nothing was
// listed.
std::uint16_t SendToSubboard(const message_base::LineTable& lines, int n);
// The mailbox of the user of that name. Gives the header's record number, 0
// when the user is not on file.
std::uint16_t SendToMailbox(const message_base::LineTable& lines, std::string_view name);

}  // namespace send
}  // namespace mail
