// korval: reads and sends BBS mail from the command line.
#include <string>
#include <vector>

#include "mail/korval.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return mail::RunKorval(args);
}
