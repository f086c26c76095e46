#include "browser/tabulon.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "browser/browse.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "toolkit/entry/entry.h"
#include "toolkit/entry/screen_image.h"
#include "toolkit/index/index.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

namespace browser {

namespace {

void WriteOut(const std::string& cp437) {
  const std::string bytes = platform::keyboard::IsTerminal(STDOUT_FILENO) ? platform::Cp437ToUtf8(cp437) : cp437;
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

std::string Reason(int dos_error) {
  switch (dos_error) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 5: return "access denied";
    default: return "cannot be opened (DOS error " + std::to_string(dos_error) + ")";
  }
}

// The one line that says why nothing was browsed.
void SayEmpty(const std::string& name) {
  const std::string line = "tabulon: " + name + ": the table holds no records\n";
  const std::string shown = ::isatty(STDERR_FILENO) != 0 ? platform::Cp437ToUtf8(line) : line;
  std::fwrite(shown.data(), 1, shown.size(), stderr);
}

}  // namespace

std::string UsageBox() {
  const std::string indent(13, ' ');
  const std::string bar = "\xB3";
  std::string box = "\n";
  box += indent + "\xD5" + std::string(45, '\xCD') + "\xB8\n";
  box += indent + bar + std::string(19, ' ') + "Tabulon" + std::string(19, ' ') + bar + "\n";
  box += indent + bar + std::string(45, ' ') + bar + "\n";
  box += indent + bar + std::string(12, ' ') + "Format: TABULON <FileName>" + std::string(7, ' ') + bar +
         "\n";
  box += indent + "\xD4" + std::string(45, '\xCD') + "\xBE\n";
  box += "\n";
  return box;
}

std::string CompleteTableName(std::string_view argument) {
  // A name is never cut: the system accepts or refuses it whole.
  std::string name(argument);
  if (name.find('.') == std::string::npos) name = toolkit::RTrim(name) + ".DBF";
  return name;
}

int RunTabulon(int argc, char** argv) {
  // "-r" before the name: the table is opened for reading only. The usage
  // box needs none of the units: it is shown before they start.
  const bool read_only = argc == 3 && std::string_view(argv[1]) == "-r";
  const int table_arg = read_only ? 2 : 1;
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    WriteOut("tabulon " KIT_VERSION "\n");
    return 0;
  }
  if ((argc != 2 && !read_only) || std::string_view(argv[table_arg]) == "-r" ||
      std::string_view(argv[table_arg]) == "--help" ||
      std::string_view(argv[table_arg]) == "--version") {
    WriteOut(UsageBox());
    return 0;
  }

  // The units start in their order: console, shared state, table engine,
  // data entry, screen images, index engine, BROWSE. The printer device the
  // DOS program opened and never wrote has no counterpart.
  platform::console::Start(platform::console::Backend::kHeadless, nullptr);
  toolkit::StartSharedState();
  // Dates are shown and typed with four-digit years, so that a date the
  // user edits keeps its century.
  toolkit::shared.CenturyOn = true;
  toolkit::table::StartTableEngine();
  toolkit::entry::StartEntry();
  toolkit::images::InitScreenImages();
  toolkit::index::StartIndexEngine();
  StartBrowseUnit();
  const std::string name = CompleteTableName(argv[table_arg]);

  {
    platform::File probe;
    const int err = probe.Open(name, platform::OpenMode::kRead);
    if (err != 0) {
      const std::string why = platform::NameTooLong(name) ? "name too long for the system" : Reason(err);
      const std::string line = "tabulon: " + name + ": " + why + "\n";
      const std::string shown = platform::keyboard::IsTerminal(STDERR_FILENO) ? platform::Cp437ToUtf8(line) : line;
      std::fwrite(shown.data(), 1, shown.size(), stderr);
      return err;
    }
  }

  const std::uint16_t size = toolkit::table::UserRecordSizeOfTable(name);

  std::vector<std::uint8_t> record;
  try {
    record.assign(size, 0);
  } catch (const std::bad_alloc&) {
    WriteOut("Insufficient memory.\n");
    return 0;
  }
  toolkit::table::engine.OpenReadOnly = read_only;
  toolkit::table::USE(name, record.data(), size);
  toolkit::table::engine.OpenReadOnly = false;

  // A table without records is offered its first record, as F3 offers one
  // more; where none can be added (a table open for reading only, no
  // terminal to ask on) the program ends without taking the terminal, so
  // the user's screen is left as it was, as it is after every browse,
  // whose screen goes with the terminal's alternate screen when the
  // terminal is given back. A table without fields has nothing to browse.
  const bool empty = toolkit::table::RecCount() == 0;
  const bool ask = empty && !toolkit::table::TableReadOnly() && ::isatty(STDOUT_FILENO) != 0;
  if (toolkit::table::FieldCount() > 0 && (!empty || ask)) {
    std::string why;
    // The grid fills a terminal larger than 80 x 25.
    platform::console::FollowTerminalSize(true);
    if (!platform::console::Start(platform::console::Backend::kTerminal, &why)) {
      toolkit::table::CloseDatabases();
      const std::string line = "tabulon: " + why + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      return 1;
    }
    // A hang-up, SIGTERM or SIGINT ends the browse as Esc would.
    platform::DeferEndSignals();
    SetAppendWhenEmpty(true);
    BROWSE("");
    const bool still_empty = toolkit::table::RecCount() == 0;
    toolkit::table::CloseDatabases();
    platform::console::Window(1, 1, platform::console::Columns(), platform::console::Rows());
    platform::console::SetTextAttr(0x07);
    platform::console::ClrScr();
    platform::console::Flush();
    platform::console::Stop();
    if (still_empty) SayEmpty(name);
  } else {
    toolkit::table::CloseDatabases();
    if (empty) SayEmpty(name);
  }
  return 0;
}

}  // namespace browser
