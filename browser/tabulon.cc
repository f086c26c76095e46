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
#include "toolkit/entry/entry.h"
#include "toolkit/entry/screen_image.h"
#include "toolkit/index/index.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

namespace browser {

namespace {

constexpr std::size_t kMaxName = 64;

void WriteOut(const std::string& cp437) {
  const std::string bytes = ::isatty(STDOUT_FILENO) != 0 ? platform::Cp437ToUtf8(cp437) : cp437;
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
  std::string name(argument.substr(0, std::min(argument.size(), kMaxName)));
  if (name.find('.') == std::string::npos) {
    name = toolkit::RTrim(name) + ".DBF";
    if (name.size() > kMaxName) name.resize(kMaxName);
  }
  return name;
}

int RunTabulon(int argc, char** argv) {
  // The usage box needs none of the units: it is shown before they start.
  if (argc != 2 || std::string_view(argv[1]) == "--help" ||
      std::string_view(argv[1]) == "--version") {
    WriteOut(UsageBox());
    return 0;
  }

  // The units start in their order: console, shared state, table engine,
  // data entry, screen images, index engine, BROWSE. The printer device the
  // DOS program opened and never wrote has no counterpart.
  platform::console::Start(platform::console::Backend::kHeadless, nullptr);
  toolkit::StartSharedState();
  toolkit::table::StartTableEngine();
  toolkit::entry::StartEntry();
  toolkit::images::InitScreenImages();
  toolkit::index::StartIndexEngine();
  StartBrowseUnit();
  const std::string name = CompleteTableName(argv[1]);

  {
    platform::File probe;
    const int err = probe.Open(name, platform::OpenMode::kRead);
    if (err != 0) {
      const std::string line = "tabulon: " + name + ": " + Reason(err) + "\n";
      const std::string shown = ::isatty(STDERR_FILENO) != 0 ? platform::Cp437ToUtf8(line) : line;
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
  toolkit::table::USE(name, record.data(), size);

  // A table without records (or fields) has nothing to browse: the program
  // ends without taking the terminal, so the user's screen is left as it
  // was, as it is after every browse, whose screen goes with the terminal's
  // alternate screen when the terminal is given back.
  if (toolkit::table::RecCount() > 0 && toolkit::table::FieldCount() > 0) {
    std::string why;
    if (!platform::console::Start(platform::console::Backend::kTerminal, &why)) {
      toolkit::table::CloseDatabases();
      const std::string line = "tabulon: " + why + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      return 1;
    }
    BROWSE("");
    toolkit::table::CloseDatabases();
    platform::console::Window(1, 1, platform::console::kColumns, platform::console::kRows);
    platform::console::SetTextAttr(0x07);
    platform::console::ClrScr();
    platform::console::Flush();
    platform::console::Stop();
  } else {
    toolkit::table::CloseDatabases();
  }
  return 0;
}

}  // namespace browser
