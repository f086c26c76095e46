// velmot: mails the survey records of the last days to a BBS user.
#include <string>
#include <vector>

#include "platform/program.h"
#include "survey/velmot_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  return survey::run::VelmotMain(args);
}
