// The subcommands of tabidx. Each takes the arguments after its name and
// returns the program's exit code.
#pragma once

#include <string>
#include <vector>

// tabidx build TABLE INDEX FIELD...
int TabidxBuild(const std::vector<std::string>& args);
// tabidx browse TABLE [INDEX FIELD... [-i INDEX FIELD...]...] [-c COMMAND]
int TabidxBrowse(const std::vector<std::string>& args);
// tabidx export TABLE [-o FILE] [-f FIELD,...] [-d]
int TabidxExport(const std::vector<std::string>& args);
