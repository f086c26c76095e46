/*
 * Answers a lone --help or --version on standard output, gathering the whole text first so that
 * one conversion and one checked write serve both.
 */
#include "platform/standard_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/runtime.h"

namespace platform {

namespace {

void WriteOrHalt(const std::string& text) {
  // The flush belongs to the test: fwrite may only fill the buffer, so a full disk can show first
  // here.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    RuntimeError(DosErrorFromErrno(errno, true), "write error", "standard output");
  }
}

}  // namespace

bool AnswerStandardOption(const std::vector<std::string>& args, const StandardAnswers& answers) {
  // "--help x" gives false with nothing written, leaving the words to the caller.
  if (args.size() != 1 || (args[0] != "--help" && args[0] != "--version")) return false;
  std::string text;
  if (args[0] == "--help") {
    for (std::string_view line : answers.help) {
      text += line;
      text += '\n';
    }
  } else {
    text += answers.version;
    text += '\n';
  }
  // A pipe or file gets the bytes unconverted.
  if (::isatty(STDOUT_FILENO) == 1) text = Cp437ToUtf8(text);
  WriteOrHalt(text);
  return true;
}

}  // namespace platform
