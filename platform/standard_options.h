// The two options every program of the kit answers the way Linux users
// expect, beside its own command line: --help and --version.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A program's answers: its help lines (code page 437 text, an empty entry an
// empty line) and its one version line.
struct StandardAnswers {
  std::span<const std::string_view> help;
  std::string_view version;
};

// When the only argument is --help or --version, writes the help lines or
// the version line to standard output (UTF-8 on a terminal, the code page
// 437 bytes otherwise, each line ended by LF) and returns true: the program
// then ends with exit code 0 without having opened any file. Any other
// command line returns false and writes nothing. A failed write ends the
// program through the run-time's I/O error report.
bool AnswerStandardOption(const std::vector<std::string>& args, const StandardAnswers& answers);

}  // namespace platform
