// korval: reads and sends BBS mail from the command line.
#include <string>
#include <vector>

#include "platform/program.h"
#include "mail/korval.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  return mail::RunKorval(args);
}
