// Error messages and the halt screen.
#include <cstdio>
#include <string>

#include <unistd.h>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
#include "toolkit/table/engine_internal.h"
#include "toolkit/table/table.h"

namespace toolkit::table {

namespace {

// Turns error numbers into texts, keeps the current failure in the shared state and can end the
// program with a printed report. The functions in internal record a failure; those that may halt
// then test HaltOnError and go to ReportError, which prints through ShowHaltScreen and
// WriteHaltScreen and then calls platform::Halt. With HaltOnError clear they return normally, so
// the caller has to look at ErrorNumber or engine.DbOk. The number 0 stands for no error.
struct Message {
  int number;
  std::string_view text;
};

// The search takes the first entry with a number, so a number should appear once. The order has no
// effect on the result, and gaps are allowed: 7 has no entry and gives "Undefined error".
constexpr Message kMessages[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero error"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay-manager not installed"},
    {209, "Overlay file read error"},
    {210, "Not a dBASE data file"},
    {211, "Invalid field type encountered"},
    {212, "Request beyond range"},
    {213, "End of file found unexpectedly"},
    {214, "Database already in use"},
    {215, "No database in use"},
    {216, "Invalid size"},
    {217, "Insufficient memory"},
    {218, "Invalid pointer specified"},
    {219, "Cannot duplicate file handle"},
    {220, "Invalid parameter"},
    {221, "Index file not open"},
    {222, "Corrupted index file"},
    {223, "Index version mismatch"},
    {254, "Kelvane internal error"},
};

}  // namespace

// The returned view points into a string literal, so it stays valid for the whole run. 0 is not in
// the table and gets the fallback text as well.
std::string_view ErrorMessage(int number) {
  for (const Message& m : kMessages) {
    if (m.number == number) return m.text;
  }
  return "Undefined error";
}

// Works from its arguments alone and leaves the shared error state as it is. The report is put
// together in full before anything is written, so that it can be converted and sent as one piece.
void WriteHaltScreen(int number, std::string_view message, std::string_view detail) {
  // A full-screen program gives the terminal back first, so that the
  // screen is read on the normal terminal.
  if (platform::console::Started() &&
      platform::console::CurrentBackend() == platform::console::Backend::kTerminal) {
    platform::console::Stop();
  }
  char line[32];
  // The number is padded to three places: 2 gives "Error #   2 (". Even an 11-character int fits
  // the 32 bytes.
  std::snprintf(line, sizeof line, "Error # %3d (", number);
  std::string screen = "\a\nProgram halted.\n";
  screen += line;
  screen += message;
  screen += ")\n";
  screen += detail;
  screen += "\n";
  // On a terminal the screen is where the user looks; when standard output
  // is a file or a pipe, the report goes to standard error, so that it
  // never lands in a program's data and a shell sees it.
  const bool on_terminal = ::isatty(STDOUT_FILENO) == 1;
  std::FILE* where = on_terminal ? stdout : stderr;
  // The text is built as code page 437 bytes and becomes UTF-8 when a terminal will show it. With
  // both streams redirected the bytes go out unconverted.
  const std::string bytes =
      on_terminal || ::isatty(STDERR_FILENO) == 1 ? platform::Cp437ToUtf8(screen) : screen;
  std::fflush(stdout);  // what the program wrote before it comes first
  // Both tests are needed: fwrite may only fill the stream's buffer, and a full disk then shows up
  // at the flush.
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), where) == bytes.size() && std::fflush(where) == 0;
  // Standard error that cannot take it leaves nowhere to say so.
  if (!written && on_terminal) platform::RuntimeError(101, "Disk write error", "standard output");
}

void ShowHaltScreen() {
  const int number = toolkit::shared.ErrorNumber;
  // The detail is copied before the shared text is cleared, as the screen still needs it. Clearing
  // keeps it from turning up again with a later error; ErrorNumber stays set.
  const std::string detail = toolkit::shared.ErrorText;
  toolkit::shared.ErrorText.clear();
  WriteHaltScreen(number, ErrorMessage(number), detail);
}

void ReportError() {
  if (toolkit::shared.ErrorNumber == 0) return;
  // Read before the screen is written, so that the program halts with the number of the error
  // reported.
  const int number = toolkit::shared.ErrorNumber;
  ShowHaltScreen();
  platform::Halt(number);
}

namespace internal {

// Never halts and leaves ErrorText alone. Code 0 clears the error and sets DbOk to true.
void SetError(int code) {
  toolkit::shared.ErrorNumber = static_cast<std::int16_t>(code);
  engine.DbOk = code == 0;
}

// The number and the detail must be stored before ReportError runs, because it takes both from the
// shared state and not from arguments.
void Fail(int number, std::string_view detail) {
  toolkit::shared.ErrorNumber = static_cast<std::int16_t>(number);
  toolkit::SetErrorText(detail);
  engine.DbOk = false;
  if (toolkit::shared.HaltOnError) ReportError();
}

// For callers that have already put a detail in ErrorText: the halt screen shows that text.
void FailKeepText(int number) {
  toolkit::shared.ErrorNumber = static_cast<std::int16_t>(number);
  engine.DbOk = false;
  if (toolkit::shared.HaltOnError) ReportError();
}

// DbOk keeps its earlier value, so after this call only ErrorNumber tells of the failure.
void FailKeepOk(int number, std::string_view detail) {
  toolkit::shared.ErrorNumber = static_cast<std::int16_t>(number);
  toolkit::SetErrorText(detail);
  if (toolkit::shared.HaltOnError) ReportError();
}

// Closes an operation by deriving DbOk from the ErrorNumber its steps left behind, and halts here
// if one of them failed and halting is on.
void Settle() {
  engine.DbOk = toolkit::shared.ErrorNumber == 0;
  if (!engine.DbOk && toolkit::shared.HaltOnError) ReportError();
}

// NotInUse("GO") gives "No database in use. (GO)".
std::string NotInUse(std::string_view op) {
  return "No database in use. (" + std::string(op) + ")";
}

}  // namespace internal

}  // namespace toolkit::table
