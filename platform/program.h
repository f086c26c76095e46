// Program execution: a DOS command tail run directly, never through a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr std::size_t kMaxCommandTail = 126;

// The program's command-line words after its name, in code page 437. Words arrive here
// the way the system's shells and terminals write them, as UTF-8, and are
// converted (a character without a code page 437 form becomes '?'); a word
// that is not UTF-8 at all is taken to be code page 437 bytes already.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The tail cut to 126 characters and split at blanks (and tabs) into words.
std::vector<std::string> SplitCommandTail(std::string_view tail);

// Finds a program by its DOS file name ("KORVAL.EXE"): in the current
// directory as given (case-insensitively), then without its extension; else
// the file of that name (with or without extension, any case) beside the
// running program's own executable. Empty when none is found. Only regular
// files with execute permission count: a DOS program file of that name that
// cannot run here is passed over. A name found in the current directory
// comes back as a relative path ("./korval").
std::string FindProgram(std::string_view dos_program_name);

// Runs the program with the words of the tail as its arguments and waits for
// it. The tail is code page 437; the child receives its words as UTF-8, the
// form ProgramArguments takes back. Returns its exit code, 128 + signal number for a child killed by a
// signal, or -1 when it could not be found or started. The child gets the
// caller's standard handles and environment, argv[0] is the program's path,
// and SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGPIPE start with their default
// handling whatever the caller set (IgnoreBreak).
int RunProgram(std::string_view dos_program_name, std::string_view command_tail);

// Directory of the running executable (from /proc/self/exe), with a trailing '/'.
std::string OwnExecutableDir();

}  // namespace platform
