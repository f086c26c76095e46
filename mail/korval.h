// The run of korval: command line, opening the BBS files, sender
// resolution, one command, closing. Gives the exit code.
#pragma once

#include <string>
#include <vector>

namespace mail {

// args: the words of the command tail, without the program name.
int RunKorval(const std::vector<std::string>& args);

}  // namespace mail
