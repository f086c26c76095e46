// read_probe SECONDS: one field of four characters, READ on the terminal
// with ReadTimeout set to SECONDS. Prints READ's exit code and the field's
// value when it ends. The tests watch READ wait on a real keyboard with it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/program.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/shared_state.h"

namespace console = platform::console;
namespace entry = toolkit::entry;

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (args.size() != 1) {
    std::fputs("usage: read_probe SECONDS\n", stderr);
    return 1;
  }
  toolkit::StartSharedState();
  std::string why;
  if (!console::Start(console::Backend::kTerminal, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  entry::StartEntry();
  entry::settings.ReadTimeout = static_cast<std::uint16_t>(std::strtoul(args[0].c_str(), nullptr, 10));
  std::string value = "....";
  entry::WriteAt(1, 3, "READ is waiting");
  entry::GET(1, 1, "Value: ", &value, entry::kString, 4);
  const entry::ReadResult r = entry::READ();
  console::Stop();
  std::printf("exit code %d, value [%s]\n", r.ExitCode, value.c_str());
  return 0;
}
