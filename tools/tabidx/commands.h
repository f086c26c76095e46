// The subcommands of tabidx, each a function over the arguments that follow
// its name; each returns the program's exit code.
#pragma once

#include <string>
#include <vector>

// browse TABLE [-c COMMAND]: TABLE opened in work area 1 and shown in BROWSE
// with COMMAND (default "COMMAND").
int TabidxBrowse(const std::vector<std::string>& args);
