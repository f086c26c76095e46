// The run-time's end of a program: the chain of exit procedures, halting
// with an exit code, the I/O error report and the break handling.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Adds a procedure to the exit chain. Procedures run last-added first, once,
// at every end of the program: return from main or exit(), Halt(), and the
// catchable fatal signals (SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGFPE,
// SIGBUS, SIGILL; SIGINT too unless IgnoreBreak is on). After a signal the
// chain runs and the process ends by that signal.
void AddExitProc(std::function<void()> proc);

// Runs the chain now (used by Halt and the signal handlers). Safe to call
// more than once: each procedure runs only once.
void RunExitProcs();

// Ends the program with `code` after running the exit chain.
[[noreturn]] void Halt(int code);

// The run-time's I/O error report: writes "Runtime error N: <what> (<file>)"
// to standard error and halts with N.
[[noreturn]] void RuntimeError(int code, std::string_view what, std::string_view file_name);

// Ctrl-Break / Ctrl-C (SIGINT) no longer end the program.
void IgnoreBreak();

}  // namespace platform
