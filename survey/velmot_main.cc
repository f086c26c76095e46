// velmot: mails the survey records of the last days to a BBS user.
#include <string>
#include <vector>

#include "survey/velmot_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return survey::run::VelmotMain(args);
}
